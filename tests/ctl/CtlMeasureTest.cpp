// mzr4700ctl measure as an installer runs it, with mzr4700-sim as the unit and as the room:
// the simulator's --audio-out into a named pipe, read through --device file:PATH, so no
// audio stack is needed. Then the whole loop: two seats measured, align fits and applies,
// both seats measured again.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <variant>

#include "RoomSound.h"
#include "align/MeasurementFile.h"
#include "link/FrameCodec.h"
#include "model/ParameterImage.h"
#include "support/CtlRun.h"
#include "support/SimProcess.h"
#include "support/UdpPeer.h"

using namespace mzr;
using mzr::test::CtlRun;
using mzr::test::SimProcess;

namespace {

const QHostAddress kUnit(QStringLiteral("127.0.0.2"));

// Options that precede every subcommand: the local address, the simulator's UDP port and a timeout
// of 2000.
QStringList Global(quint16 port) {
  return {QStringLiteral("--local"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(port),
          QStringLiteral("--timeout"), QStringLiteral("2000")};
}

void StartCtl(QProcess& process, quint16 port, const QStringList& args) {
  // The test's own environment is passed on, with MZR4700_LOCAL_IP set to the same loopback
  // address as --local.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("MZR4700_LOCAL_IP"), QStringLiteral("127.0.0.1"));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(MZR_CTL_EXECUTABLE), Global(port) + args);
}

// Runs the companion to completion and hands FinishCtl a limit of 120000, four times the 30000
// given to the device listing below.
CtlRun Ctl(quint16 port, const QStringList& args) {
  QProcess process;
  StartCtl(process, port, args);
  return mzr::test::FinishCtl(process, 120000);
}

// The unit's test-signal bytes, read over UDP.
std::optional<std::pair<int, int>> TestSignal(quint16 port) {
  // Each call opens its own UDP peer and reads the two bytes at addr::testSignalMask. A send
  // failure, no reply, an unparsable reply or a reply that is not two bytes long all give nullopt,
  // so comparing the result with an expected pair fails in each case.
  mzr::test::UdpPeer peer;
  if (!peer.Send(frame::BuildRead(addr::testSignalMask, 2), kUnit, port)) return std::nullopt;
  const auto reply = peer.Receive();
  if (!reply) return std::nullopt;
  const auto parsed = frame::ParseReadReply(reply->bytes());
  if (!parsed || parsed->data.size() != 2) return std::nullopt;
  // The first byte is the mask and the second the type, the same order SetTestSignal writes.
  return std::pair<int, int>(parsed->data[0], parsed->data[1]);
}

// Success needs only some reply to arrive; its contents are not checked.
bool SetTestSignal(quint16 port, std::uint8_t mask, std::uint8_t type) {
  mzr::test::UdpPeer peer;
  const std::uint8_t bytes[2] = {mask, type};
  if (!peer.Send(frame::BuildWrite(frame::Command::Write, addr::testSignalMask, frame::View(bytes, 2)), kUnit, port)) return false;
  return peer.Receive().has_value();
}

}  // namespace

// Each private slot is one test case. All of them share m_dir, so pipes, calibration files,
// outputs and the simulator's units state folder persist from one case to the next for the whole
// run.
class CtlMeasureTest final : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_dir;
  // mkfifo fails on a path that exists, so a running count makes every pipe name new, even for a
  // seat measured twice: seat 1 then seat 2 then seat 1 gives seat1-1, seat2-2, seat1-3.
  int m_pipes = 0;

  QString Fifo(const QString& name) {
    // The pipe is made with mode 0600. On failure the empty string is returned, which StartRoom
    // treats as not started.
    const QString path = m_dir.filePath(name);
    return ::mkfifo(path.toLocal8Bit().constData(), 0600) == 0 ? path : QString();
  }

  // A simulator playing seat k of room 4 into a new pipe, its state kept in the folder.
  bool StartRoom(SimProcess& sim, quint16 port, int seat, QString* fifo) {
    *fifo = Fifo(QStringLiteral("seat%1-%2").arg(seat).arg(++m_pipes));
    QString error;
    // When making the pipe failed, the && skips the simulator's start. Every room simulator plays
    // room 4 and keeps its state under the same units folder, so settings a previous simulator was
    // given are still there for the next.
    const bool started = !fifo->isEmpty() &&
                         sim.Start({QStringLiteral("--port"), QString::number(port), QStringLiteral("--audio-out"), *fifo,
                                    QStringLiteral("--room"), QStringLiteral("4"), QStringLiteral("--seat"), QString::number(seat),
                                    QStringLiteral("--state-dir"), m_dir.filePath(QStringLiteral("units"))},
                                   &error);
    // The simulator's own start error is printed, since the caller's QVERIFY reports only that the
    // start failed.
    if (!started) qWarning("%s", qPrintable(error));
    return started;
  }

  // Measures channel 1 for 3 seconds from the pipe; extra options go last. Channel numbers count
  // from 0 and outputs from 1, so channel 1 is heard as output 2, as the first test's log shows.
  CtlRun Measure(quint16 port, const QString& fifo, const QString& out, const QStringList& more = {}) {
    return Ctl(port, QStringList{QStringLiteral("measure"), QStringLiteral("127.0.0.2"), QStringLiteral("--channel"),
                                 QStringLiteral("1"), QStringLiteral("--device"), QStringLiteral("file:") + fifo,
                                 QStringLiteral("--seconds"), QStringLiteral("3"), QStringLiteral("--out"), out} + more);
  }

  // One seat of the closed loop: its own simulator (the unit's state kept in the folder),
  // measured into out, the generator off again at the end.
  void MeasureSeat(quint16 port, int seat, const QString& out) {
    // Each seat gets its own simulator, stopped when this helper returns, so the next seat can use
    // the same port.
    SimProcess sim;
    QString fifo;
    // A failed QVERIFY returns from this helper only, which is why callers check
    // QTest::currentTestFailed() after each call.
    QVERIFY(StartRoom(sim, port, seat, &fifo));
    const CtlRun run = Measure(port, fifo, out);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The seat counts as measured only if the generator ends switched off, seen both in the
    // simulator's log and in the two bytes read back over UDP.
    QVERIFY(sim.WaitForErrorOutput(QStringLiteral("generator off")));
    QCOMPARE(TestSignal(port), std::make_optional(std::pair<int, int>(0, 0)));
  }

 private slots:
  void measuresASeatAndPutsTheUnitsTestSignalBack() {
    // Each case takes a free UDP port so its simulator cannot meet another's leftovers.
    const quint16 port = test::FreeUdpPort();
    SimProcess sim;
    QString fifo;
    QVERIFY(StartRoom(sim, port, 2, &fifo));
    // The unit was playing a 1 kHz tone on output 3 before.
    QVERIFY(SetTestSignal(port, 0x04, 3));
    const QString calibration = m_dir.filePath(QStringLiteral("mic.txt"));
    QFile cal(calibration);
    QVERIFY(cal.open(QIODevice::WriteOnly));
    // A header line carrying a serial number, then three frequency and value pairs of 1.0; the
    // serial is expected back in the JSON below.
    cal.write("\"Sens Factor =-1.378dB, AGain =18dB, SERNO: 7001234\"\n20 1.0\n1000 1.0\n20000 1.0\n");
    cal.close();

    const QString out = m_dir.filePath(QStringLiteral("seat2.txt"));
    const CtlRun run = Measure(port, fifo, out, {QStringLiteral("--calibration"), calibration, QStringLiteral("--json")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
    const QJsonArray bands = json.value(QStringLiteral("bands")).toArray();
    // 31 bands, with index 17 at 1 kHz.
    QCOMPARE(bands.size(), 31);
    QCOMPARE(bands.at(17).toObject().value(QStringLiteral("hz")).toDouble(), 1000.0);
    // The calibration's flat +1 dB is taken off every band.
    const sim::RoomSound room(4, 2);
    // The expected level is the room's own level for output 1 at 1 kHz, shifted by
    // kRoomToFullScaleDb, minus the calibration's 1 dB; 0.5 dB of slack is allowed.
    const double expected1k = room.RoomDb(1, 1000.0) + sim::kRoomToFullScaleDb - 1.0;
    QVERIFY2(std::abs(bands.at(17).toObject().value(QStringLiteral("db")).toDouble() - expected1k) < 0.5, qPrintable(run.out));
    for (const QJsonValue snr : json.value(QStringLiteral("signalToNoise")).toArray()) {
      QVERIFY(snr.toObject().value(QStringLiteral("db")).toDouble() > 40.0);
    }
    // With every band above 40 dB the low signal-to-noise list must be empty, and nothing may have
    // clipped.
    QCOMPARE(json.value(QStringLiteral("lowSignalToNoise")).toArray().size(), 0);
    QCOMPARE(json.value(QStringLiteral("clipping")).toObject().value(QStringLiteral("clipped")).toBool(), false);
    QCOMPARE(json.value(QStringLiteral("calibration")).toObject().value(QStringLiteral("serial")).toString(), QStringLiteral("7001234"));
    QCOMPARE(json.value(QStringLiteral("device")).toString(), fifo);

    // The file is one align reads, and it follows the room.
    const auto read = ReadMeasurementFile(std::filesystem::path(out.toStdString()), "seat2.txt");
    QVERIFY(std::holds_alternative<Measurement>(read));
    const Measurement& m = std::get<Measurement>(read);
    for (std::size_t k = 0; k < m.hz.size(); ++k) {
      // Only 40 Hz to 16 kHz is compared, the range a full-range fit uses.
      if (m.hz[k] < 40.0 || m.hz[k] > 16000.0) continue;
      const double expected = room.RoomDb(1, m.hz[k]) + sim::kRoomToFullScaleDb - 1.0;
      QVERIFY2(std::abs(m.db[k] - expected) < 0.5, qPrintable(QStringLiteral("%1 Hz").arg(m.hz[k])));
    }
    // Off for the noise floor, pink on output 2, then the tone back on output 3.
    QVERIFY(sim.WaitForErrorOutput(QStringLiteral("generator on: 1 kHz on output 3")));
    const QString log = sim.errorOutput();
    const auto off = log.indexOf(QStringLiteral("generator off"));
    const auto pink = log.indexOf(QStringLiteral("generator on: pink noise on output 2"));
    // lastIndexOf finds the tone's restore, because the same 1 kHz line was already logged when
    // the test set the signal before measuring; indexOf would find that earlier one.
    QVERIFY2(off >= 0 && pink > off && log.lastIndexOf(QStringLiteral("generator on: 1 kHz on output 3")) > pink, qPrintable(log));
    // The unit's bytes end as they were before the measurement, mask 0x04 and type 3, not switched
    // off.
    QCOMPARE(TestSignal(port), std::make_optional(std::pair<int, int>(0x04, 3)));
  }

  void refusesBeforeTouchingTheUnit_data() {
    // Each row gives the extra options, the expected exit code and a phrase the error output must
    // contain; every refusal here exits with 3.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("bad calibration") << QStringList{QStringLiteral("--calibration"), QStringLiteral("BAD")} << 3
                                     << QStringLiteral("bad-mic.txt, line 2: not a number");
    QTest::newRow("missing device") << QStringList{QStringLiteral("--device"), QStringLiteral("file:/nonexistent/mic")} << 3
                                    << QStringLiteral("cannot open /nonexistent/mic");
    QTest::newRow("no such input") << QStringList{QStringLiteral("--device"), QStringLiteral("No Such Microphone")} << 3
                                   << QStringLiteral("No Such Microphone");
  }
  void refusesBeforeTouchingTheUnit() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString badCal = m_dir.filePath(QStringLiteral("bad-mic.txt"));
    QFile cal(badCal);
    QVERIFY(cal.open(QIODevice::WriteOnly));
    // The first line is not reported, so the error is at the second.
    cal.write("*1000Hz -38.6\n20 x\n");
    cal.close();
    args.replaceInStrings(QStringLiteral("BAD"), badCal);
    const quint16 port = test::FreeUdpPort();
    SimProcess sim;
    QString fifo;
    QVERIFY(StartRoom(sim, port, 1, &fifo));
    const QString out = m_dir.filePath(QStringLiteral("refused.txt"));
    QStringList full{QStringLiteral("measure"), QStringLiteral("127.0.0.2"), QStringLiteral("--channel"), QStringLiteral("0"),
                     QStringLiteral("--out"), out};
    // The pipe is the device unless the row names its own; then the row's device is the only one
    // given and the pipe goes unread.
    if (!args.contains(QStringLiteral("--device"))) full << QStringLiteral("--device") << QStringLiteral("file:") + fifo;
    const CtlRun run = Ctl(port, full + args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // A refused measurement leaves no output file.
    QVERIFY(!QFile::exists(out));
    // Not a frame reached the unit.
    QVERIFY(sim.LogLines().isEmpty());
  }

  void aUnitThatDoesNotAnswerAndBadArguments() {
    const quint16 port = test::FreeUdpPort();
    SimProcess sim;
    const QString fifo = Fifo(QStringLiteral("silent"));
    // With --silent the simulator gets frames but never answers, which the command reports with
    // exit code 1.
    QVERIFY(sim.Start({QStringLiteral("--port"), QString::number(port), QStringLiteral("--silent"), QStringLiteral("--audio-out"), fifo}));
    const QString out = m_dir.filePath(QStringLiteral("silent.txt"));
    const CtlRun run = Measure(port, fifo, out);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("did not answer")), qPrintable(run.err));
    QVERIFY(!QFile::exists(out));

    // Argument errors exit with 2: no --out, no --channel, or --seconds 1 alongside both.
    QCOMPARE(Ctl(port, {QStringLiteral("measure"), QStringLiteral("127.0.0.2"), QStringLiteral("--channel"), QStringLiteral("0")}).exitCode, 2);
    QCOMPARE(Ctl(port, {QStringLiteral("measure"), QStringLiteral("127.0.0.2"), QStringLiteral("--out"), out}).exitCode, 2);
    QCOMPARE(Ctl(port, {QStringLiteral("measure"), QStringLiteral("127.0.0.2"), QStringLiteral("--channel"), QStringLiteral("0"),
                        QStringLiteral("--out"), out, QStringLiteral("--seconds"), QStringLiteral("1")}).exitCode, 2);
  }

  // The sound card is reached through a module beside the programs (lib/mzr4700 next to
  // bin). A companion copied away from it lists no inputs and says why, instead of an empty
  // list that looks like a machine without a microphone.
  void withoutTheSoundCardModuleListingSaysWhy() {
    // The copy's folder has no library folder beside it, so the sound-card module cannot be found
    // from there.
    const QString bin = m_dir.filePath(QStringLiteral("alone/bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString copy = bin + QStringLiteral("/mzr4700ctl");
    // QFile::copy refuses an existing target, so this case only works once per m_dir.
    QVERIFY(QFile::copy(QStringLiteral(MZR_CTL_EXECUTABLE), copy));
    QProcess ctl;
    // Listing devices is started directly, with no global options or environment change, because
    // it needs no unit.
    ctl.start(copy, {QStringLiteral("measure"), QStringLiteral("--list-devices")});
    const CtlRun run = mzr::test::FinishCtl(ctl, 30000);
    // Exit code 3 with a reason on the error stream and nothing on the standard output, so the
    // listing cannot be read as an empty one.
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.contains(QStringLiteral("sound-card module cannot be opened")), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
  }

  // A measurement interrupted once the pink noise is on: cancelled with SIGTERM, the test
  // signal goes back; a unit (and with it the room) that stops answering half-way makes the
  // command give up and say the test signal could not be put back. Nothing is written.
  void anInterruptedMeasurement_data() {
    QTest::addColumn<bool>("unitStops");
    QTest::addColumn<QStringList>("messages");
    // When cancelled, the command must say so; when the unit stops, it must say the signal could
    // not be put back and that the unit did not answer.
    QTest::newRow("cancelled") << false << QStringList{QStringLiteral("cancelled")};
    QTest::newRow("unit stops") << true << QStringList{QStringLiteral("could not be put back"), QStringLiteral("did not answer")};
  }
  void anInterruptedMeasurement() {
    QFETCH(bool, unitStops);
    QFETCH(QStringList, messages);
    const quint16 port = test::FreeUdpPort();
    SimProcess sim;
    QString fifo;
    QVERIFY(StartRoom(sim, port, 1, &fifo));
    QProcess ctl;
    const QString out = m_dir.filePath(QStringLiteral("interrupted.txt"));
    // Channel 4 is heard on output 5, the line waited for next.
    StartCtl(ctl, port, {QStringLiteral("measure"), QStringLiteral("127.0.0.2"), QStringLiteral("--channel"), QStringLiteral("4"),
                         QStringLiteral("--device"), QStringLiteral("file:") + fifo, QStringLiteral("--out"), out});
    QVERIFY(sim.WaitForErrorOutput(QStringLiteral("generator on: pink noise on output 5"), 30000));
    // The simulator's pid is kept so the same process can be resumed after the command has
    // finished.
    const auto simPid = static_cast<pid_t>(sim.process().processId());
    ::kill(unitStops ? simPid : static_cast<pid_t>(ctl.processId()), unitStops ? SIGSTOP : SIGTERM);
    // FinishCtl is given 60000 here, against 120000 for an ordinary run.
    const CtlRun run = mzr::test::FinishCtl(ctl, 60000);
    // The simulator is resumed only once the command has exited, so it stayed silent through every
    // attempt to put the signal back.
    if (unitStops) ::kill(simPid, SIGCONT);
    QCOMPARE(run.exitCode, 1);
    for (const QString& message : messages) QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(!QFile::exists(out));
    // Only a cancelled run can be checked on the unit; a stopped unit never received the restore.
    if (!unitStops) {
      QVERIFY(sim.WaitForErrorOutput(QStringLiteral("generator off")));
      QCOMPARE(TestSignal(port), std::make_optional(std::pair<int, int>(0, 0)));
    }
  }

  // Two seats, the fit applied and stored, both seats again: what the seats show after is
  // what the fit predicted, within 0.3 dB.
  void closedLoopTwoSeatsFitApplyMeasureAgain() {
    // The shared state folder exists before the first seat's simulator starts.
    QDir().mkpath(m_dir.filePath(QStringLiteral("units")));
    const quint16 port = test::FreeUdpPort();
    QStringList before, after;
    for (int seat = 1; seat <= 2; ++seat) {
      before << m_dir.filePath(QStringLiteral("before%1.txt").arg(seat));
      MeasureSeat(port, seat, before.last());
      if (QTest::currentTestFailed()) return;
    }
    double predicted = 0.0, measuredBefore = 0.0;
    {
      SimProcess sim;
      QString fifo;
      QVERIFY(StartRoom(sim, port, 1, &fifo));
      // Both earlier measurements are fitted together; --apply sends the settings, and --store
      // keeps them in the unit's state folder, where the next seats' simulators read them.
      const CtlRun fit = Ctl(port, QStringList{QStringLiteral("align"), QStringLiteral("127.0.0.2"), QStringLiteral("--channel"),
                                               QStringLiteral("1"), QStringLiteral("--measurement")} +
                                       before + QStringList{QStringLiteral("--apply"), QStringLiteral("--store"), QStringLiteral("--json")});
      QVERIFY2(fit.exitCode == 0, qPrintable(fit.err + fit.out));
      const QJsonObject json = QJsonDocument::fromJson(fit.out.toUtf8()).object();
      // At least one setting must have been sent, or the second round would measure an unchanged
      // room.
      QVERIFY(json.value(QStringLiteral("sent")).toInt() > 0);
      predicted = json.value(QStringLiteral("rmsAfter")).toDouble();
      measuredBefore = json.value(QStringLiteral("rmsBefore")).toDouble();
    }
    for (int seat = 1; seat <= 2; ++seat) {
      after << m_dir.filePath(QStringLiteral("after%1.txt").arg(seat));
      MeasureSeat(port, seat, after.last());
      if (QTest::currentTestFailed()) return;
    }
    // The residual of the seats as they are now: align's figure before any change of its own.
    SimProcess sim;
    QString fifo;
    QVERIFY(StartRoom(sim, port, 1, &fifo));
    // Without --apply, align only reports: its rmsBefore is the residual of the new measurements
    // under the settings now stored.
    const CtlRun check = Ctl(port, QStringList{QStringLiteral("align"), QStringLiteral("127.0.0.2"), QStringLiteral("--channel"),
                                               QStringLiteral("1"), QStringLiteral("--measurement")} +
                                       after + QStringList{QStringLiteral("--json")});
    QVERIFY2(check.exitCode == 0, qPrintable(check.err));
    const double residual = QJsonDocument::fromJson(check.out.toUtf8()).object().value(QStringLiteral("rmsBefore")).toDouble();
    qInfo("closed loop: residual before %.3f dB, predicted %.3f dB, measured after %.3f dB", measuredBefore, predicted, residual);
    // The fit must predict an improvement, and the measured residual may exceed the prediction by
    // at most 0.3 dB.
    QVERIFY(predicted < measuredBefore);
    QVERIFY2(residual <= predicted + 0.3, qPrintable(QStringLiteral("%1 > %2 + 0.3").arg(residual).arg(predicted)));
  }
};

// A test main without a GUI application; the .moc include builds Q_OBJECT's meta-object for a
// class declared in this .cpp file.
QTEST_GUILESS_MAIN(CtlMeasureTest)
#include "CtlMeasureTest.moc"
