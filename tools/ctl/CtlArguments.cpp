/*
 * Parses the control tool's command line into either a CtlArguments value or an error message, and
 * supplies the usage text. A static table pairs each command word with the options it accepts.
 * ParseArguments reads the arguments once, left to right: the first bare word becomes the command,
 * later bare words become operands, and each option's value is checked as soon as it is read.
 * After that it applies per-command rules such as operand counts and required or conflicting
 * options. UnitAddress checks and normalizes IPv4 addresses for both options and operands.
 */
#include "CtlArguments.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace mzr::ctl {
namespace {

// One row of the command table: the enum value the parser reports, the word typed on the command
// line, and the option names that word allows.
struct CommandSpec {
  Command command;
  const char* name;
  QStringList options;  // command options it accepts (without "--")
};

// Built once, on the first call, as a function-local static. A command word is matched exactly
// against name, and an option is accepted only if it is in that row's list or is global. A new
// option must be added here as well as given a branch in ParseArguments.
const QList<CommandSpec>& Commands() {
  static const QList<CommandSpec> commands{
      {Command::search, "search", {QStringLiteral("time"), QStringLiteral("json")}},
      {Command::backup, "backup", {QStringLiteral("all"), QStringLiteral("time")}},
      {Command::restore, "restore", {}},
      {Command::restart, "restart", {}},
      {Command::setNet, "set-net", {QStringLiteral("ip"), QStringLiteral("mask"), QStringLiteral("gateway"), QStringLiteral("time")}},
      {Command::show, "show", {QStringLiteral("json")}},
      {Command::diff, "diff", {}},
      {Command::curve, "curve", {QStringLiteral("channel"), QStringLiteral("png")}},
      {Command::audit, "audit", {QStringLiteral("json"), QStringLiteral("time")}},
      {Command::get, "get", {}},
      {Command::set, "set", {QStringLiteral("store")}},
      {Command::bridge, "bridge", {QStringLiteral("unit"), QStringLiteral("listen"), QStringLiteral("allow"),
                                   QStringLiteral("allow-set"), QStringLiteral("allow-store"),
                                   QStringLiteral("max-clients"), QStringLiteral("idle-timeout")}},
      {Command::align, "align", {QStringLiteral("channel"), QStringLiteral("measurement"), QStringLiteral("target"),
                                 QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("out"),
                                 QStringLiteral("apply"), QStringLiteral("store"), QStringLiteral("report"),
                                 QStringLiteral("json"), QStringLiteral("fit"), QStringLiteral("smoothing"),
                                 QStringLiteral("max-boost"), QStringLiteral("seats"), QStringLiteral("volume"),
                                 QStringLiteral("set-level"), QStringLiteral("installer"), QStringLiteral("mic"),
                                 QStringLiteral("notes"), QStringLiteral("sub-tolerance")}},
      {Command::measure, "measure", {QStringLiteral("channel"), QStringLiteral("device"), QStringLiteral("seconds"),
                                     QStringLiteral("calibration"), QStringLiteral("out"), QStringLiteral("json"),
                                     QStringLiteral("list-devices")}},
  };
  return commands;
}

// Accepted before or after any command, so they skip the per-command option check.
const QStringList kGlobalOptions{QStringLiteral("local"), QStringLiteral("port"), QStringLiteral("timeout")};
// Options that take no value and just set a boolean in CtlArguments. Each name here needs its own
// branch in the flag-setting chain in ParseArguments, because any name that chain does not match
// sets listDevices.
const QStringList kFlags{QStringLiteral("json"),      QStringLiteral("all"),        QStringLiteral("store"),
                         QStringLiteral("apply"),     QStringLiteral("allow-set"), QStringLiteral("allow-store"),
                         QStringLiteral("list-devices"), QStringLiteral("set-level")};

// A number in [low, high] written in plain decimal.
std::optional<int> Number(const QString& text, int low, int high) {
  // At most nine digits, so toInt cannot overflow an int (999999999 fits). The pattern also
  // rejects signs, spaces and empty text, so "+5" and "-1" never reach the range check.
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
  if (!digits.match(text).hasMatch()) return std::nullopt;
  const int v = text.toInt();
  if (v < low || v > high) return std::nullopt;
  return v;
}

// Turns a bare option name back into its typed form for error messages, e.g. "port" becomes
// "--port".
QString Dashed(const QString& option) { return QStringLiteral("--") + option; }

}  // namespace

std::optional<QString> UnitAddress(const QString& text) {
  // Exactly four groups of one to three digits, so every capture fits an int. Hostnames, IPv6 and
  // any surrounding text fail the match.
  static const QRegularExpression quad(QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
  const auto match = quad.match(text);
  if (!match.hasMatch()) return std::nullopt;
  QStringList octets;
  for (int i = 1; i <= 4; ++i) {
    const int octet = match.captured(i).toInt();
    if (octet > 255) return std::nullopt;
    octets << QString::number(octet);
  }
  const QString address = octets.join(QLatin1Char('.'));
  if (address == QLatin1String("0.0.0.0") || address == QLatin1String("255.255.255.255")) return std::nullopt;
  return address;
}

// Fixed help text. ParseArguments never returns it; for help, -h or --help it returns a default
// CtlArguments, and presumably the caller prints this text for that.
QString UsageText() {
  return QStringLiteral(
      "Usage: mzr4700ctl [--local IP] [--port P] [--timeout MS] COMMAND ...\n"
      "\n"
      "Commands:\n"
      "  search [--time MS] [--json]      list the units on the local network\n"
      "  backup IP FILE                   save a unit's settings as a project file\n"
      "  backup --all DIR [--time MS]     save every unit a search finds into DIR\n"
      "  restore FILE IP                  download a project file into a unit and store it\n"
      "  restart IP                       restart a unit\n"
      "  set-net IP --ip A --mask M --gateway G [--time MS]\n"
      "                                   give a unit a new address, mask and gateway\n"
      "  show FILE [--json]               every named field of a project file\n"
      "  diff A B                         compare two project files, or a file and a unit (IP)\n"
      "  curve FILE --channel N [--png OUT]\n"
      "                                   response of channel N (0..5) as the program draws it\n"
      "  audit DIR [--json] [--time MS]   compare every unit a search finds with its project file in DIR\n"
      "                                   (matched by the MAC address inside the file)\n"
      "  get TARGET FIELD...              values of a project file or a unit (IP); FIELD as in show --json,\n"
      "                                   e.g. outputLevel[2], geqGain[0][14], subPeq[1].qIndex\n"
      "  set TARGET FIELD=VALUE... [--store]\n"
      "                                   change fields of a project file, or of a unit as the program's\n"
      "                                   editors do (--store: then store them in the unit); VALUE is the\n"
      "                                   stored number or the text shown, e.g. -3.0dB, 40Hz, 24dB/OCT\n"
      "  bridge --unit IP [--listen HOST:PORT] [--allow ADDR[,ADDR...]]... [--allow-set] [--allow-store]\n"
      "         [--max-clients N] [--idle-timeout S]\n"
      "                                   serve the show automation's line commands on TCP (default\n"
      "                                   127.0.0.1:61408) to the unit at IP; --allow: the client addresses\n"
      "                                   (or ADDR/PREFIX subnets) that may connect; --allow-set/--allow-store:\n"
      "                                   serve set FIELD=VALUE and store (refused otherwise); at most N\n"
      "                                   clients (default 16); a client silent for S seconds is closed\n"
      "                                   (default 600, 0: never)\n"
      "  align SOURCE --channel N --measurement FILE [FILE...] [--target x-curve|small-room|flat|FILE]\n"
      "        [--from HZ] [--to HZ] [--out FILE] [--apply] [--store] [--report FILE.pdf|FILE.png] [--json]\n"
      "        [--seats N | --volume M3] [--fit installer|exact] [--smoothing 3|6] [--max-boost DB] [--set-level]\n"
      "        [--sub-tolerance DB] [--installer NAME] [--mic TEXT] [--notes TEXT]\n"
      "                                   fit channel N of a project file or a unit (IP) to a target from\n"
      "                                   measurements (several files: microphone positions, power-averaged);\n"
      "                                   --out saves the result as a project file, --apply sends the changed\n"
      "                                   fields to the unit as the editors do, --store then stores them;\n"
      "                                   --seats or --volume (m3) choose the x-curve's slopes; --smoothing:\n"
      "                                   1/3 (default) or 1/6 octave; --sub-tolerance: the subwoofer's band\n"
      "                                   is +-DB (default 3) over its fit range\n"
      "  measure IP --channel N --out FILE [--device NAME] [--seconds S] [--calibration FILE] [--json]\n"
      "                                   measure one seat: the unit's pink noise on output N, captured from\n"
      "                                   the microphone (default input, or NAME as --list-devices shows it,\n"
      "                                   or file:PATH for raw float samples from a file or pipe) for S\n"
      "                                   seconds (default 10) after a noise-floor capture; FILE gets the\n"
      "                                   1/24-octave spectrum that align reads; the generator is put back\n"
      "  measure --list-devices           list the audio inputs\n"
      "\n"
      "Global options (else MZR4700_LOCAL_IP, MZR4700_PORT and Config.ini, as the program):\n"
      "  --local IP     this PC's address on the units' network\n"
      "  --port P       UDP port (default 2305)\n"
      "  --timeout MS   how long a unit may take to answer (default 2000)\n"
      "  --version      show the version and exit\n"
      "\n"
      "Exit codes: 0 success, 1 a unit did not answer or the images differ, 2 usage, 3 file error\n"
      "(measure: also an audio input that cannot be opened or a bad calibration file).\n");
}

// Returns the first error found, as a message, or the filled CtlArguments. Options may be mixed
// freely with operands after the command. --measurement, though, takes every following argument
// until one starts with "--", so an align SOURCE written after its measurement files would be read
// as another file.
std::variant<CtlArguments, QString> ParseArguments(const QStringList& args) {
  CtlArguments result;
  std::optional<CommandSpec> command;
  QStringList operands;
  // Every option name seen so far, including global ones. It is used both to reject repeats and,
  // for set-net, to check that --ip, --mask and --gateway were all given.
  QStringList seenOptions;

  for (int i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    // Help and version stop parsing at once, wherever they appear, so anything after them is never
    // checked. Errors earlier in the line are still reported first.
    if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) return CtlArguments{};
    if (arg == QLatin1String("--version")) {
      CtlArguments version;
      version.command = Command::version;
      return version;
    }
    // A plain word, or the bare "--", which is handled as a word.
    if (!arg.startsWith(QLatin1String("--")) || arg.size() == 2) {
      // Any other dash-prefixed text, such as "-x" or "-5", is rejected rather than taken as an
      // operand. A lone "-" is still accepted as a word.
      if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1 && arg != QLatin1String("--")) {
        return QStringLiteral("unknown option '%1'").arg(arg);
      }
      // The first word decides the command. Every later word, even one that matches a command
      // name, becomes an operand.
      if (!command) {
        // "help" as the command word behaves like --help, even though it has no row in the table.
        if (arg == QLatin1String("help")) return CtlArguments{};
        for (const auto& known : Commands()) {
          // The loop runs through the whole table; names are unique, so at most one row matches.
          if (arg == QLatin1String(known.name)) command = known;
        }
        if (!command) return QStringLiteral("unknown command '%1'").arg(arg);
        continue;
      }
      operands << arg;
      continue;
    }

    // Strips the leading "--"; the remaining name is what every later check and branch uses.
    QString name = arg.mid(2);
    std::optional<QString> inlineValue;
    if (const auto eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
      inlineValue = name.mid(eq + 1);
      name = name.left(eq);
    }
    // Option checks run in order: is the name global, is there a command, does the command list
    // this name, has it been seen already. A mistyped option after a command therefore reports
    // that the command does not take it.
    const bool global = kGlobalOptions.contains(name);
    if (!global) {
      if (!command) return QStringLiteral("option '%1' must follow a command").arg(Dashed(name));
      if (!command->options.contains(name)) {
        return QStringLiteral("the %1 command takes no option '%2'").arg(QLatin1String(command->name), Dashed(name));
      }
    }
    // Only --allow may repeat, and its entries add up across repeats. --time and --timeout count
    // as separate names.
    if (seenOptions.contains(name) && name != QLatin1String("allow")) {
      return QStringLiteral("option '%1' given twice").arg(Dashed(name));
    }
    seenOptions << name;

    // A flag given an inline value, e.g. "--json=1", is an error. Without one, the nested
    // conditional picks the CtlArguments member to set to true.
    if (kFlags.contains(name)) {
      if (inlineValue) return QStringLiteral("option '%1' takes no value").arg(Dashed(name));
      (name == QLatin1String("json")          ? result.json
       : name == QLatin1String("all")         ? result.all
       : name == QLatin1String("apply")       ? result.apply
       : name == QLatin1String("allow-set")   ? result.allowSet
       : name == QLatin1String("allow-store") ? result.allowStore
       : name == QLatin1String("set-level")   ? result.setLevel
       : name == QLatin1String("store")       ? result.store
                                              : result.listDevices) = true;
      continue;
    }
    // A value comes either inline after '=' or from the next argument. The next argument is taken
    // as written, even if it starts with "--".
    QString value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      // Reached only when the option is the last argument, e.g. "show f.bin --port".
      return QStringLiteral("option '%1' needs a value").arg(Dashed(name));
    }

    if (name == QLatin1String("local")) {
      const auto local = UnitAddress(value);
      if (!local) return QStringLiteral("--local needs an IPv4 address, not '%1'").arg(value);
      result.localIp = *local;
    } else if (name == QLatin1String("port")) {
      // Zero is refused, so the stored port is always a usable UDP port in 1..65535.
      const auto port = Number(value, 1, 65535);
      if (!port) return QStringLiteral("--port needs a port number 1 to 65535, not '%1'").arg(value);
      result.port = static_cast<quint16>(*port);
    } else if (name == QLatin1String("timeout") || name == QLatin1String("time")) {
      // --timeout and --time share the range of 1 ms to 600000 ms, ten minutes. The conditional
      // that follows stores --time in searchTimeMs and --timeout in timeoutMs.
      const auto ms = Number(value, 1, 600000);
      if (!ms) return QStringLiteral("%1 needs a time in milliseconds (1 to 600000), not '%2'").arg(Dashed(name), value);
      (name == QLatin1String("time") ? result.searchTimeMs : result.timeoutMs) = *ms;
    } else if (name == QLatin1String("channel")) {
      // The six outputs are numbered 0 to 5; "6" or "-1" is rejected.
      const auto channel = Number(value, 0, 5);
      if (!channel) return QStringLiteral("--channel needs a channel 0 to 5, not '%1'").arg(value);
      result.channel = *channel;
    } else if (name == QLatin1String("png")) {
      // Only "--png=" can produce an empty value here; the text of the name is not otherwise
      // checked.
      if (value.isEmpty()) return QStringLiteral("--png needs a file name");
      result.pngPath = value;
    } else if (name == QLatin1String("unit")) {
      const auto unit = UnitAddress(value);
      if (!unit) return QStringLiteral("--unit needs a unit's IPv4 address, not '%1'").arg(value);
      result.unitIp = *unit;
    } else if (name == QLatin1String("listen")) {
      const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
      // A colon at position 0, as in ":61408", gives no port. An empty host is refused along with
      // the missing port.
      const auto port = colon > 0 ? Number(value.mid(colon + 1), 1, 65535) : std::nullopt;
      const QString host = colon > 0 ? value.left(colon) : QString();
      // The host must parse as IPv4 for QHostAddress, so names such as "localhost" and IPv6
      // literals are refused.
      if (!port || QHostAddress(host).protocol() != QAbstractSocket::IPv4Protocol) {
        return QStringLiteral("--listen needs HOST:PORT with an IPv4 address, e.g. 0.0.0.0:61408, not '%1'").arg(value);
      }
      result.listenHost = host;
      result.listenPort = static_cast<quint16>(*port);
    } else if (name == QLatin1String("allow")) {
      for (const QString& entry : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype slash = entry.indexOf(QLatin1Char('/'));
        const bool ok = slash < 0 ? !QHostAddress(entry).isNull()
                                  : !QHostAddress::parseSubnet(entry).first.isNull();
        if (!ok) return QStringLiteral("--allow needs addresses or ADDR/PREFIX subnets, not '%1'").arg(entry);
        result.allow << entry;
      }
      // Checks the list built up across all --allow options, so this fails only if nothing usable
      // has been given yet, e.g. "--allow ,".
      if (result.allow.isEmpty()) return QStringLiteral("--allow needs at least one address");
    } else if (name == QLatin1String("max-clients")) {
      // Bounds the number of bridge clients at 1..1000; zero is not accepted.
      const auto clients = Number(value, 1, 1000);
      if (!clients) return QStringLiteral("--max-clients needs a number 1 to 1000, not '%1'").arg(value);
      result.maxClients = *clients;
    } else if (name == QLatin1String("idle-timeout")) {
      // Zero is allowed and means never, as the message says. The upper bound is one day in
      // seconds.
      const auto seconds = Number(value, 0, 86400);
      if (!seconds) return QStringLiteral("--idle-timeout needs seconds 0 to 86400 (0: never), not '%1'").arg(value);
      result.idleTimeoutS = *seconds;
    } else if (name == QLatin1String("measurement")) {
      // One or more files: every argument up to the next option.
      result.measurements << value;
      while (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--"))) result.measurements << args[++i];
    } else if (name == QLatin1String("target")) {
      // Only "--target=" can be empty. Names and files are not told apart here.
      if (value.isEmpty()) return QStringLiteral("--target needs x-curve, small-room, flat or a file");
      result.target = value;
    } else if (name == QLatin1String("from") || name == QLatin1String("to")) {
      // The negated range test also rejects NaN, for which both comparisons are false. The order
      // of --from against --to is checked only after the loop, once both may be known.
      bool ok = false;
      const double hz = value.toDouble(&ok);
      if (!ok || !(hz >= 10.0 && hz <= 24000.0)) {
        return QStringLiteral("%1 needs a frequency in Hz from 10 to 24000, not '%2'").arg(Dashed(name), value);
      }
      (name == QLatin1String("from") ? result.fromHz : result.toHz) = hz;
    } else if (name == QLatin1String("fit")) {
      // Only the two words are accepted, and only the choice of exact is stored.
      if (value != QLatin1String("installer") && value != QLatin1String("exact")) {
        return QStringLiteral("--fit needs installer or exact, not '%1'").arg(value);
      }
      result.exactFit = value == QLatin1String("exact");
    } else if (name == QLatin1String("smoothing")) {
      // Number first limits the value to 3..6, so "4" and "5" still have to be refused separately.
      const auto n = Number(value, 3, 6);
      if (!n || (*n != 3 && *n != 6)) return QStringLiteral("--smoothing needs 3 or 6 (1/3 or 1/6 octave), not '%1'").arg(value);
      result.smoothing = *n;
    } else if (name == QLatin1String("max-boost")) {
      bool ok = false;
      // Boost is limited to 0..12 dB; "0" is accepted, which allows no boost at all.
      const double db = value.toDouble(&ok);
      if (!ok || !(db >= 0.0 && db <= 12.0)) return QStringLiteral("--max-boost needs 0 to 12 dB, not '%1'").arg(value);
      result.maxBoostDb = db;
    } else if (name == QLatin1String("sub-tolerance")) {
      bool ok = false;
      // The lower bound of 0.5 dB keeps the subwoofer band from collapsing to zero width.
      const double db = value.toDouble(&ok);
      if (!ok || !(db >= 0.5 && db <= 12.0)) {
        return QStringLiteral("--sub-tolerance needs 0.5 to 12 dB (the band is +-DB), not '%1'").arg(value);
      }
      result.subToleranceDb = db;
    } else if (name == QLatin1String("seats")) {
      // Stored as a whole seat count. Whether it conflicts with --volume is checked after the
      // loop.
      const auto n = Number(value, 1, 100000);
      if (!n) return QStringLiteral("--seats needs a number of seats, not '%1'").arg(value);
      result.seats = *n;
    } else if (name == QLatin1String("volume")) {
      bool ok = false;
      // Room volume in cubic metres, 10 to 1000000, with the same NaN-rejecting form as the other
      // decimal checks.
      const double m3 = value.toDouble(&ok);
      if (!ok || !(m3 >= 10.0 && m3 <= 1000000.0)) return QStringLiteral("--volume needs the room's volume in m3, not '%1'").arg(value);
      result.volumeM3 = m3;
    } else if (name == QLatin1String("installer") || name == QLatin1String("mic") || name == QLatin1String("notes")) {
      (name == QLatin1String("installer") ? result.installer : name == QLatin1String("mic") ? result.mic : result.notes) = value;
    } else if (name == QLatin1String("out")) {
      // Shared by align and measure; measure also requires it after the loop.
      if (value.isEmpty()) return QStringLiteral("--out needs a file name");
      result.outPath = value;
    } else if (name == QLatin1String("report")) {
      // The extension is compared case-insensitively, so "Report.PDF" passes, and the value is
      // stored as typed.
      const QString lower = value.toLower();
      if (!lower.endsWith(QLatin1String(".pdf")) && !lower.endsWith(QLatin1String(".png"))) {
        return QStringLiteral("--report needs a file name ending in .pdf or .png, not '%1'").arg(value);
      }
      result.reportPath = value;
    } else if (name == QLatin1String("device")) {
      // Only the emptiness of the value is checked here.
      if (value.isEmpty()) return QStringLiteral("--device needs an input's id or description");
      result.device = value;
    } else if (name == QLatin1String("seconds")) {
      bool ok = false;
      // The capture length can be fractional, e.g. 2.5, within 2 to 600 seconds.
      const double seconds = value.toDouble(&ok);
      if (!ok || !(seconds >= 2.0 && seconds <= 600.0)) {
        return QStringLiteral("--seconds needs a time in seconds from 2 to 600, not '%1'").arg(value);
      }
      result.seconds = seconds;
    } else if (name == QLatin1String("calibration")) {
      // Only the emptiness of the file name is checked here.
      if (value.isEmpty()) return QStringLiteral("--calibration needs a file name");
      result.calibration = value;
    } else if (name == QLatin1String("ip")) {
      // Stored as typed. These three set-net values get no address check here; only their presence
      // is checked after the loop.
      result.newIp = value;
    } else if (name == QLatin1String("mask")) {
      result.newMask = value;
    } else if (name == QLatin1String("gateway")) {
      result.newGateway = value;
    }
  }

  // Options alone, e.g. "--port 2305", leave no command and end here.
  if (!command) return QStringLiteral("no command given");
  result.command = command->command;
  // Copied before the per-command checks, so wantUnit can write normalized addresses into
  // result.operands while operands keeps the text as typed.
  result.operands = operands;

  // Passes only on an exact count. For an expected count of zero, the first extra operand is
  // named, e.g. "search takes no operands, not 'x'"; other counts get the "needs ..." text.
  const auto wantOperands = [&](int n, const char* what) -> std::optional<QString> {
    if (operands.size() == n) return std::nullopt;
    // Safe to call first() because the count differs from zero here.
    if (n == 0) return QStringLiteral("%1 takes no operands, not '%2'").arg(QLatin1String(command->name), operands.first());
    return QStringLiteral("%1 needs %2").arg(QLatin1String(command->name), QLatin1String(what));
  };
  // Expects the operand count to have been checked already, since it indexes without bounds
  // checks. Every call below runs only after wantOperands has passed.
  const auto wantUnit = [&](int index) -> std::optional<QString> {
    if (const auto address = UnitAddress(operands[index])) {
      result.operands[index] = *address;
      return std::nullopt;
    }
    return QStringLiteral("'%1' is not a unit's IPv4 address").arg(operands[index]);
  };

  std::optional<QString> error;
  switch (result.command) {
    // No table row maps to help or version, and both return early during the loop; these cases
    // only keep the switch complete.
    case Command::help:
    case Command::version:
      break;
    case Command::search:
      error = wantOperands(0, "");
      break;
    case Command::backup:
      // backup --all takes one folder and no unit IP. Single-unit backup takes IP then FILE, in
      // that order.
      if (result.all) {
        error = wantOperands(1, "one folder after --all");
      } else {
        // Returned straight away, before the operand count, because --time configures only the
        // search that --all runs.
        if (result.searchTimeMs) return QStringLiteral("--time applies to backup --all only");
        error = wantOperands(2, "a unit's IP and a file (or --all DIR)");
        if (!error) error = wantUnit(0);
      }
      break;
    case Command::restore:
      error = wantOperands(2, "a file and a unit's IP");
      // restore takes FILE first and IP second, so the address check is on operand 1.
      if (!error) error = wantUnit(1);
      break;
    case Command::restart:
      error = wantOperands(1, "a unit's IP");
      if (!error) error = wantUnit(0);
      break;
    case Command::setNet:
      error = wantOperands(1, "a unit's IP");
      if (!error) error = wantUnit(0);
      // Presence is taken from seenOptions rather than from the stored values, so "--ip=" with an
      // empty value still counts as given.
      if (!error && (!seenOptions.contains(QStringLiteral("ip")) || !seenOptions.contains(QStringLiteral("mask")) ||
                     !seenOptions.contains(QStringLiteral("gateway")))) {
        error = QStringLiteral("set-net needs --ip, --mask and --gateway");
      }
      break;
    case Command::show:
      error = wantOperands(1, "a file");
      break;
    case Command::diff:
      error = wantOperands(2, "two files, or a file and a unit's IP");
      break;
    case Command::audit:
      error = wantOperands(1, "one folder of project files");
      break;
    case Command::get:
    case Command::set:
      // The target may be a file or an IP, so it is not checked as an address here. The remaining
      // operands are fields or FIELD=VALUE pairs.
      if (operands.size() < 2) {
        error = result.command == Command::get ? QStringLiteral("get needs a file or a unit's IP and at least one field")
                                               : QStringLiteral("set needs a file or a unit's IP and at least one "
                                                                "FIELD=VALUE");
      }
      break;
    case Command::bridge:
      error = wantOperands(0, "");
      // --unit is required. --listen, --max-clients and --idle-timeout fall back to the defaults
      // the usage text gives.
      if (!error && result.unitIp.isEmpty()) error = QStringLiteral("bridge needs --unit IP");
      break;
    case Command::align:
      error = wantOperands(1, "a project file or a unit's IP");
      // SOURCE may be a file or an IP. The checks run in order and only the first failure is
      // reported.
      if (!error && !result.channel) error = QStringLiteral("align needs --channel N (0 to 5)");
      if (!error && result.measurements.isEmpty()) error = QStringLiteral("align needs --measurement FILE [FILE...]");
      // Only when both bounds are given, e.g. --from 200 --to 100 is refused. A single bound is
      // not compared with anything.
      if (!error && result.fromHz && result.toHz && *result.fromHz >= *result.toHz) {
        error = QStringLiteral("--from must be below --to");
      }
      // --store is only meaningful together with --apply, which sends to a unit.
      if (!error && result.store && !result.apply) error = QStringLiteral("--store stores what --apply sent: give both");
      if (!error && result.seats && result.volumeM3) error = QStringLiteral("give --seats or --volume, not both");
      // Sub tolerance is only for output 5, the channel this rule treats as the subwoofer.
      if (!error && result.subToleranceDb && result.channel != 5) {
        error = QStringLiteral("--sub-tolerance is the subwoofer's band: it needs --channel 5");
      }
      // The installer fit is the default; these two options are refused only when --fit exact was
      // chosen.
      if (!error && result.exactFit && (result.smoothing || result.maxBoostDb)) {
        error = QStringLiteral("--smoothing and --max-boost are rules of the installer's fit, not of --fit exact");
      }
      // --apply needs SOURCE to be an address. Unlike with wantUnit, the operand is left as typed
      // in result.operands.
      if (!error && result.apply && !UnitAddress(operands[0])) {
        error = QStringLiteral("--apply needs a unit's IP as SOURCE, not '%1'").arg(operands[0]);
      }
      break;
    case Command::measure:
      // Listing devices needs no unit, channel or output file, so the other measure requirements
      // are skipped.
      if (result.listDevices) {
        error = wantOperands(0, "");
        break;
      }
      error = wantOperands(1, "a unit's IP");
      if (!error) error = wantUnit(0);
      // The IP has been checked and normalized before the channel and the output file are
      // required.
      if (!error && !result.channel) error = QStringLiteral("measure needs --channel N (0 to 5)");
      if (!error && result.outPath.isEmpty()) error = QStringLiteral("measure needs --out FILE");
      break;
    case Command::curve:
      error = wantOperands(1, "a file");
      if (!error && !result.channel) error = QStringLiteral("curve needs --channel N (0 to 5)");
      break;
  }
  // Only one error can be set; each check above runs only while none has been found.
  if (error) return *error;
  return result;
}

}  // namespace mzr::ctl
