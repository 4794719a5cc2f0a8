// The sliders' bindings in the real window, offscreen, connected to the in-process unit on
// loopback (which records every frame it hears):
// - a binding showing the image calls no intent: no frame, no step; the main fader alone
//   passes its echo on while refreshing is 0, as the unit's panel expects;
// - an undo or redo shows again only the bindings over the bytes it changed (and draws the
//   graph once); a step no binding shows (the master mute) refreshes the window.
// The check boxes and radio groups likewise: showing one calls no intent, but for the Preset
// and PROLOGIC II boxes, which pass a change on (the image's bit stored and sent again);
// the subwoofer's slope and LR->SW, changed while refreshing is 1, are stored without a
// frame; an undo of one of them, or of one Preset box, shows that control only.

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "model/ParameterImage.h"
#include "support/WindowFixture.h"
#include "ui/ChoiceBinding.h"
#include "ui/SliderBinding.h"
#include "ui/ToggleBinding.h"
#include "ui/Skin.h"
#include "ui/equalizer/EqualizerPage.h"
#include "ui/equalizer/GraphicEqPanel.h"
#include "ui/equalizer/MonitorPanel.h"
#include "ui/equalizer/ResponseGraphWidget.h"
#include "ui/equalizer/SubwooferPanel.h"
#include "ui/input/InputDrawer.h"
#include "ui/input/InputSection.h"
#include "ui/output/OutputDrawer.h"
#include "ui/window/MainWindow.h"
#include "workspace/EditHistory.h"
#include "workspace/Workspace.h"

using namespace mzr;
using mzr::test::LoopbackUnit;
using mzr::test::U;
using mzr::test::WindowFixture;

namespace {

ParameterImage UnitImage() {
  ParameterImage image;
  image.ApplyNewProjectDefaults();
  image.setGeqGain(0, 3, 20);
  image.setGeqGain(0, 10, -30);
  image.setInputSource(1);
  image.setFaderLevel(1, 70);
  return image;
}

// The plotted rows of a curve (nothing drawn: empty).
std::vector<int> Rows(const std::optional<ResponseCurve>& curve) {
  std::vector<int> rows;
  if (curve) {
    for (const CurvePoint& p : *curve) rows.push_back(p.row);
  }
  return rows;
}

std::vector<std::uint8_t> Snapshot(const ParameterImage& image) { return {image.All().begin(), image.All().end()}; }

}  // namespace

class BindingTest final : public QObject {
  Q_OBJECT

 public:
  struct Case {
    const char* name;
    int tab;                                               // the channel tab shown
    std::function<SliderBinding*(MainWindow&)> binding;    // the binding under test
    std::function<void(ParameterImage&)> change;           // the image changed behind its back
    int position;                                          // where the slider must then stand
    const char* text;                                      // and its text
    bool sends;                                            // whether showing it sends a frame
  };

 private:
  WindowFixture m_f{400};

  MainWindow& w() { return m_f.window(); }
  EqualizerPage* page() { return w().equalizerPage(); }
  EditHistory& history() { return w().workspace().history(); }

  void Connected() {
    m_f.StartUnit().SetImage(UnitImage());
    m_f.MakeWindow();
    m_f.SearchAndConnect();
    page()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    m_f.unit().ClearFrames();
  }

  // One step on a band of the left channel, as a drag leaves it.
  void DragBand(int band, int position) {
    QSlider* bar = page()->graphicEq()->bar(band);
    history().BeginGesture();
    bar->setValue(position);
    history().EndGesture();
  }

  // A check box or radio group shown from an image changed behind its back.
  struct ToggleCase {
    const char* name;
    int tab;
    std::function<Binding*(MainWindow&)> binding;
    std::function<void(ParameterImage&)> change;
    std::function<QList<bool>(MainWindow&)> checks;  // what the buttons must then show
    QList<bool> checked;
    int echoAddress;  // -1: showing sends nothing; else the one frame it sends, with the image's byte
    std::function<QAbstractButton*(MainWindow&)> button;  // a button the user then clicks
  };

  static SubwooferPanel* Sub(MainWindow& w) { return w.equalizerPage()->subwooferPanel(); }

  static const std::vector<ToggleCase>& ToggleCases() {
    const auto slopeChecks = [](MainWindow& w) {
      QList<bool> checks{Sub(w)->lowPassBox()->isChecked()};
      for (int i = 0; i < SubwooferPanel::kSlopes; ++i) checks << Sub(w)->slopeItem(i)->isChecked();
      return checks;
    };
    static const std::vector<ToggleCase> cases{
        {"low-pass slope 48 dB/oct", 5, [](MainWindow& w) { return Sub(w)->slopeBinding(); },
         [](ParameterImage& image) { image.setSubLpfSlope(4); }, slopeChecks, {true, false, false, false, true}, -1,
         [](MainWindow& w) { return Sub(w)->slopeItem(0); }},
        {"low-pass switched off", 5, [](MainWindow& w) { return Sub(w)->slopeBinding(); },
         [](ParameterImage& image) { image.setSubLpfSlope(0); }, slopeChecks, {false, true, false, false, false}, -1,
         [](MainWindow& w) { return Sub(w)->lowPassBox(); }},
        {"LR->SW", 5, [](MainWindow& w) { return Sub(w)->lrToSwBinding(); },
         [](ParameterImage& image) { image.setMasterFlags(static_cast<std::uint8_t>(image.masterFlags() ^ 0x02)); },
         [](MainWindow& w) { return QList<bool>{Sub(w)->lrToSwBox()->isChecked()}; }, {false}, -1,
         [](MainWindow& w) { return Sub(w)->lrToSwBox(); }},
        {"Preset box of input 2", 0, [](MainWindow& w) { return w.inputDrawerContent()->presetBinding(2); },
         [](ParameterImage& image) { image.setPresetEnableMask(static_cast<std::uint8_t>(image.presetEnableMask() ^ 0x04)); },
         [](MainWindow& w) {
           QList<bool> checks;
           for (int i = 0; i < InputDrawer::kInputCount; ++i) {
             checks << w.inputDrawerContent()->presetBinding(i)->button()->isChecked();
           }
           return checks;
         },
         {false, false, true, false, false}, 194, [](MainWindow& w) { return w.inputDrawerContent()->presetBinding(2)->button(); }},
        {"PROLOGIC II box of input 3", 0, [](MainWindow& w) { return w.inputDrawerContent()->prologicBinding(3); },
         [](ParameterImage& image) { image.setPrologicMask(static_cast<std::uint8_t>(image.prologicMask() ^ 0x08)); },
         [](MainWindow& w) {
           QList<bool> checks;
           for (int i = 0; i < InputDrawer::kPrologicInputs; ++i) {
             checks << w.inputDrawerContent()->prologicBinding(i)->button()->isChecked();
           }
           return checks;
         },
         {false, false, false, true}, 836, [](MainWindow& w) { return w.inputDrawerContent()->prologicBinding(3)->button(); }},
        {"mute key of output 3", 0, [](MainWindow& w) { return w.outputDrawerContent()->muteBinding(3); },
         [](ParameterImage& image) { image.setMuteMask(static_cast<std::uint8_t>(image.muteMask() ^ 0x08)); },
         [](MainWindow& w) {
           QList<bool> checks;
           for (int i = 0; i < OutputDrawer::kSlots; ++i) checks << w.outputDrawerContent()->muteButton(i)->isChecked();
           return checks;
         },
         {false, false, false, true, false, false}, -1, [](MainWindow& w) { return w.outputDrawerContent()->muteButton(3); }},
        {"polarity key of output 1", 0, [](MainWindow& w) { return w.outputDrawerContent()->polarityBinding(1); },
         [](ParameterImage& image) { image.setPolarityMask(static_cast<std::uint8_t>(image.polarityMask() ^ 0x02)); },
         [](MainWindow& w) {
           QList<bool> checks;
           for (int i = 0; i < OutputDrawer::kSlots; ++i) checks << w.outputDrawerContent()->polarityButton(i)->isChecked();
           return checks;
         },
         {false, true, false, false, false, false}, -1, [](MainWindow& w) { return w.outputDrawerContent()->polarityButton(1); }},
    };
    return cases;
  }

  static const std::vector<Case>& Cases() {
    static const std::vector<Case> cases{
        {"graphic band", 0, [](MainWindow& w) { return w.equalizerPage()->graphicEq()->binding(7); },
         [](ParameterImage& image) { image.setGeqGain(0, 7, -25); }, 60 + 25, "-2.5dB", false},
        {"subwoofer peak gain", 5, [](MainWindow& w) { return w.equalizerPage()->subwooferPanel()->gainBinding(1); },
         [](ParameterImage& image) {
           SubPeq peq = image.subPeq(1);
           peq.gain = -40;
           image.setSubPeq(1, peq);
         },
         30 + 40, "-4.0dB", false},
        {"monitor level", 6, [](MainWindow& w) { return w.equalizerPage()->monitorPanel()->binding(2); },
         [](ParameterImage& image) { image.setMonitorLevel(2, 12); }, 70 - 12, "-58dB", false},
        {"main fader", 0, [](MainWindow& w) { return w.inputSection()->faderBinding(); },
         [](ParameterImage& image) { image.setFaderLevel(1, 42); }, 42, "4.2", true},
    };
    return cases;
  }

 private slots:
  void initTestCase() { Skin::Apply(*qApp); }
  void cleanup() { m_f.Reset(); }

  // Showing the image is the binding's own echo: nothing stored, nothing sent, no step.
  // The main fader is the exception: moved by a refresh while refreshing is 0, it stores and
  // sends the faders' frame; inside the refreshing bracket it sends nothing either.
  void showingTheImageCallsNoIntentButTheFaders_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < static_cast<int>(Cases().size()); ++i) QTest::addRow("%s", Cases()[std::size_t(i)].name) << i;
  }
  void showingTheImageCallsNoIntentButTheFaders() {
    QFETCH(int, index);
    const Case& c = Cases()[std::size_t(index)];
    Connected();
    page()->setCurrentIndex(c.tab);
    QCoreApplication::processEvents();
    SliderBinding* binding = c.binding(w());
    QVERIFY(binding != nullptr);
    m_f.unit().ClearFrames();
    const std::size_t steps = history().undoCount();

    c.change(m_f.image());
    const auto shown = Snapshot(m_f.image());
    QSignalSpy spy(binding, &SliderBinding::shown);
    QVERIFY(binding->Show());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(binding->slider()->value(), c.position);
    QCOMPARE(binding->text()->text(), U(c.text));
    const QList<LoopbackUnit::Frame> writes = LoopbackUnit::Writes(m_f.unit().TakeFrames());
    if (c.sends) {
      QCOMPARE(writes.size(), 1);
      QCOMPARE(int(writes[0].address), 823);  // the faders' table
      QCOMPARE(static_cast<int>(static_cast<std::uint8_t>(writes[0].data[1])), 42);
      QCOMPARE(history().undoCount(), steps);  // the image held the level already
      // Inside the bracket the same move is only shown.
      m_f.image().setFaderLevel(1, 55);
      w().workspace().Refresh([&] { binding->Show(); });
      QCOMPARE(LoopbackUnit::Writes(m_f.unit().TakeFrames()).size(), 0);
      QCOMPARE(binding->slider()->value(), 55);
    } else {
      QCOMPARE(writes.size(), 0);
      QCOMPARE(history().undoCount(), steps);
      QVERIFY(Snapshot(m_f.image()) == shown);
    }
    // A move after the show is the user's again: one frame, one step.
    binding->slider()->setValue(binding->slider()->value() == binding->slider()->minimum()
                                    ? binding->slider()->value() + 1
                                    : binding->slider()->value() - 1);
    QCOMPARE(LoopbackUnit::Writes(m_f.unit().TakeFrames()).size(), 1);
    QCOMPARE(w().workspace().state().refreshing, 0);
  }

  // An undo of one band shows that band's bar and text again, no other binding, and draws
  // the curve as it was; the redo likewise.
  void anUndoOfOneBandShowsOnlyThatBand() {
    Connected();
    GraphicEqPanel* bands = page()->graphicEq();
    const auto curveBefore = Rows(page()->graph()->curve());
    QVERIFY(!curveBefore.empty());
    DragBand(5, 40);  // +2.0 dB
    QCOMPARE(int(m_f.image().geqGain(0, 5)), 20);
    const auto curveAfter = Rows(page()->graph()->curve());
    QVERIFY(curveAfter != curveBefore);
    // Another bar's text altered by hand: a refresh of everything would put it back.
    bands->text(9)->setText(QStringLiteral("marker"));
    m_f.unit().TakeFrames();

    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (int band = 0; band < kGeqBands; ++band) {
      spies.push_back(std::make_unique<QSignalSpy>(bands->binding(band), &SliderBinding::shown));
    }
    QSignalSpy fader(w().inputSection()->faderBinding(), &SliderBinding::shown);

    QVERIFY(history().Undo());
    QCOMPARE(int(m_f.image().geqGain(0, 5)), 0);
    QCOMPARE(bands->bar(5)->value(), 60);
    QCOMPARE(bands->text(5)->text(), U("0.0dB"));
    QCOMPARE(Rows(page()->graph()->curve()), curveBefore);
    for (int band = 0; band < kGeqBands; ++band) QCOMPARE(spies[std::size_t(band)]->count(), band == 5 ? 1 : 0);
    QCOMPARE(fader.count(), 0);
    QCOMPARE(bands->text(9)->text(), QStringLiteral("marker"));
    QCOMPARE(LoopbackUnit::Writes(m_f.unit().TakeFrames()).size(), 1);  // the band's frame

    QVERIFY(history().Redo());
    QCOMPARE(bands->bar(5)->value(), 40);
    QCOMPARE(bands->text(5)->text(), U("2.0dB"));
    QCOMPARE(Rows(page()->graph()->curve()), curveAfter);
    QCOMPARE(spies[5]->count(), 2);

    // A shelf is bound too: its undo shows the tone bars and redraws, nothing else.
    QSlider* bass = m_f.Control<QSlider>("TrackBar2");
    const int bassBefore = bass->value();
    history().BeginGesture();
    bass->setValue(bassBefore - 20);  // +2.0 dB
    history().EndGesture();
    QVERIFY(Rows(page()->graph()->curve()) != curveAfter);
    QVERIFY(history().Undo());
    QCOMPARE(bass->value(), bassBefore);
    QCOMPARE(m_f.Control<QLabel>("Edit1")->text(), U("0.0dB"));
    QCOMPARE(Rows(page()->graph()->curve()), curveAfter);
    QCOMPARE(bands->text(9)->text(), QStringLiteral("marker"));

    // The fader's step holds the whole table of eight faders, but only the chosen input's
    // byte changed: the fader alone shows again.
    QSlider* mainFader = w().inputSection()->mainFader();
    history().BeginGesture();
    mainFader->setValue(51);
    history().EndGesture();
    QVERIFY(history().Undo());
    QCOMPARE(mainFader->value(), 70);
    QCOMPARE(w().inputSection()->faderText()->text(), QStringLiteral("7.0"));
    QCOMPARE(fader.count(), 1);
    QCOMPARE(spies[5]->count(), 2);
    QCOMPARE(bands->text(9)->text(), QStringLiteral("marker"));
    QCOMPARE(w().workspace().state().refreshing, 0);
  }

  // Flat's undo puts back two bands: those two bars only. A gesture that also switched the
  // master mute, which no slider shows, refreshes the whole window.
  void anUndoOfBytesNoBindingShowsRefreshesTheWindow() {
    Connected();
    GraphicEqPanel* bands = page()->graphicEq();
    const auto curveBefore = Rows(page()->graph()->curve());
    QTest::mouseClick(m_f.Control<QPushButton>("suiButton22"), Qt::LeftButton);
    QCOMPARE(int(m_f.image().geqGain(0, 3)), 0);
    bands->text(9)->setText(QStringLiteral("marker"));
    QSignalSpy fader(w().inputSection()->faderBinding(), &SliderBinding::shown);
    QVERIFY(history().Undo());
    QCOMPARE(int(m_f.image().geqGain(0, 3)), 20);
    QCOMPARE(bands->bar(3)->value(), 40);
    QCOMPARE(bands->bar(10)->value(), 90);
    QCOMPARE(bands->text(9)->text(), QStringLiteral("marker"));
    QCOMPARE(fader.count(), 0);
    QCOMPARE(Rows(page()->graph()->curve()), curveBefore);

    history().BeginGesture();
    bands->bar(4)->setValue(50);
    QTest::mouseClick(w().inputSection()->masterMuteButton(), Qt::LeftButton);
    history().EndGesture();
    QVERIFY(history().Undo());
    QCOMPARE(bands->bar(4)->value(), 60);
    QCOMPARE(bands->text(9)->text(), U("0.0dB"));
    QCOMPARE(fader.count(), 1);
    QCOMPARE(Rows(page()->graph()->curve()), curveBefore);
    QCOMPARE(w().workspace().state().refreshing, 0);
  }

  // Showing the image on a check box or a radio group is its own echo: no intent, no frame,
  // no step, also outside the refreshing bracket (where LR->SW's handler used to store and
  // send). The Preset and PROLOGIC II boxes pass a change on: the image's byte is sent once
  // more, as the unit's panel expects; shown again unchanged, they send nothing.
  void showingAToggleCallsNoIntentButTheInputBoxes_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < static_cast<int>(ToggleCases().size()); ++i) {
      QTest::addRow("%s", ToggleCases()[std::size_t(i)].name) << i;
    }
  }
  void showingAToggleCallsNoIntentButTheInputBoxes() {
    QFETCH(int, index);
    const ToggleCase& c = ToggleCases()[std::size_t(index)];
    Connected();
    page()->setCurrentIndex(c.tab);
    QCoreApplication::processEvents();
    Binding* binding = c.binding(w());
    QVERIFY(binding != nullptr);
    m_f.unit().ClearFrames();
    const std::size_t steps = history().undoCount();

    c.change(m_f.image());
    const auto shown = Snapshot(m_f.image());
    QSignalSpy spy(binding, &Binding::shown);
    QCOMPARE(w().workspace().state().refreshing, 0);
    QVERIFY(binding->Show());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(c.checks(w()), c.checked);
    const QList<LoopbackUnit::Frame> writes = LoopbackUnit::Writes(m_f.unit().TakeFrames());
    if (c.echoAddress < 0) {
      QCOMPARE(writes.size(), 0);
    } else {
      QCOMPARE(writes.size(), 1);
      QCOMPARE(writes[0].address, c.echoAddress);
      QCOMPARE(int(std::uint8_t(writes[0].data[0])), int(m_f.image().All()[std::size_t(c.echoAddress)]));
      QVERIFY(binding->Show());
      QCOMPARE(LoopbackUnit::Writes(m_f.unit().TakeFrames()).size(), 0);
    }
    QCOMPARE(history().undoCount(), steps);
    QVERIFY(Snapshot(m_f.image()) == shown);

    // A click after the show is the user's: stored and sent, one step.
    c.button(w())->click();
    QCOMPARE(LoopbackUnit::Writes(m_f.unit().TakeFrames()).size(), 1);
    QCOMPARE(history().undoCount(), steps + 1);
    QVERIFY(Snapshot(m_f.image()) != shown);
  }

  // A click on the subwoofer's slope, its switch or LR->SW while refreshing is 1 is stored
  // in the image without a frame, and the graph is left as it was; the same click outside a
  // refresh stores and sends (and the slope redraws the graph). A Preset box is carried
  // either way.
  void aChangeDuringARefreshIsStoredWithoutAFrame_data() {
    QTest::addColumn<int>("control");   // 0 slope item 3, 1 low-pass switch, 2 LR->SW, 3 Preset box 1
    QTest::addColumn<int>("inside");    // the value stored by the click inside the refresh
    QTest::addColumn<int>("outside");   // and by a click after it
    QTest::addColumn<int>("address");   // of the frame a click sends
    QTest::addColumn<int>("framesInside");
    QTest::addColumn<bool>("redraws");
    QTest::newRow("slope 48 dB/oct") << 0 << 4 << 4 << 196 << 0 << true;
    QTest::newRow("low-pass switched off") << 1 << 0 << 2 << 196 << 0 << true;
    QTest::newRow("LR->SW off") << 2 << 0 << 2 << 835 << 0 << false;
    QTest::newRow("Preset box of input 1") << 3 << 2 << 0 << 194 << 1 << false;
  }
  void aChangeDuringARefreshIsStoredWithoutAFrame() {
    QFETCH(int, control);
    QFETCH(int, inside);
    QFETCH(int, outside);
    QFETCH(int, address);
    QFETCH(int, framesInside);
    QFETCH(bool, redraws);
    Connected();
    m_f.image().setSubLpfSlope(2);
    m_f.image().setMasterFlags(0x02);
    m_f.image().setPresetEnableMask(0x00);
    page()->setCurrentIndex(5);
    QCoreApplication::processEvents();
    m_f.RefreshAll();
    SubwooferPanel* sub = Sub(w());
    QAbstractButton* const buttons[] = {sub->slopeItem(3), sub->lowPassBox(), sub->lrToSwBox(),
                                        w().inputDrawerContent()->presetBinding(1)->button()};
    QAbstractButton* button = buttons[control];
    const auto stored = [&] {
      const ParameterImage& image = m_f.image();
      const int values[] = {image.subLpfSlope(), image.subLpfSlope(), image.masterFlags() & 0x02,
                            image.presetEnableMask()};
      return values[control];
    };
    m_f.unit().TakeFrames();
    const auto curve = Rows(page()->graph()->curve());
    QVERIFY(!curve.empty());

    w().workspace().Refresh([&] { button->click(); });
    QCOMPARE(stored(), inside);
    QCOMPARE(LoopbackUnit::Writes(m_f.unit().TakeFrames()).size(), framesInside);
    QCOMPARE(Rows(page()->graph()->curve()), curve);

    // A peak section changed behind the graph's back: a redraw designs it and moves the curve.
    SubPeq peq = m_f.image().subPeq(0);
    peq.gain = -60;
    m_f.image().setSubPeq(0, peq);
    button->click();
    QCOMPARE(stored(), outside);
    const QList<LoopbackUnit::Frame> writes = LoopbackUnit::Writes(m_f.unit().TakeFrames());
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes[0].address, address);
    QCOMPARE(Rows(page()->graph()->curve()) != curve, redraws);
    QCOMPARE(w().workspace().state().refreshing, 0);
  }

  // An undo of the slope shows the switch and the slope group again, no other binding, and
  // draws the curve as it was, low-pass included; LR->SW likewise shows its box only. The
  // master mute, another bit of LR->SW's byte, is shown by no binding: its undo refreshes
  // the window.
  void anUndoOfTheSlopeOrLrToSwShowsOnlyThatControl() {
    Connected();
    page()->setCurrentIndex(5);
    QCoreApplication::processEvents();
    SubwooferPanel* sub = Sub(w());
    const int slope = m_f.image().subLpfSlope();
    QVERIFY(slope >= 1 && slope < 4);
    const auto curveBefore = Rows(page()->graph()->curve());
    QVERIFY(!curveBefore.empty());
    sub->slopeItem(3)->click();
    QCOMPARE(int(m_f.image().subLpfSlope()), 4);
    const auto curveAfter = Rows(page()->graph()->curve());
    QVERIFY(curveAfter != curveBefore);
    // Another control's text altered by hand: a refresh of everything would put it back.
    QLabel* gainText = sub->gainBinding(0)->text();
    const QString gain = gainText->text();
    gainText->setText(QStringLiteral("marker"));
    m_f.unit().TakeFrames();

    QSignalSpy slopeShown(sub->slopeBinding(), &Binding::shown);
    QSignalSpy lrShown(sub->lrToSwBinding(), &Binding::shown);
    QSignalSpy gainShown(sub->gainBinding(0), &Binding::shown);
    QSignalSpy fader(w().inputSection()->faderBinding(), &Binding::shown);

    QVERIFY(history().Undo());
    QCOMPARE(int(m_f.image().subLpfSlope()), slope);
    QVERIFY(sub->slopeItem(slope - 1)->isChecked());
    QVERIFY(sub->lowPassBox()->isChecked());
    QCOMPARE(Rows(page()->graph()->curve()), curveBefore);
    QCOMPARE(slopeShown.count(), 1);
    QCOMPARE(lrShown.count(), 0);
    QCOMPARE(gainShown.count(), 0);
    QCOMPARE(fader.count(), 0);
    QCOMPARE(gainText->text(), QStringLiteral("marker"));
    QList<LoopbackUnit::Frame> writes = LoopbackUnit::Writes(m_f.unit().TakeFrames());
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes[0].address, 196);

    QVERIFY(history().Redo());
    QVERIFY(sub->slopeItem(3)->isChecked());
    QCOMPARE(Rows(page()->graph()->curve()), curveAfter);
    QCOMPARE(slopeShown.count(), 2);
    QCOMPARE(gainText->text(), QStringLiteral("marker"));

    QVERIFY(sub->lrToSwBox()->isChecked());
    sub->lrToSwBox()->click();
    QCOMPARE(m_f.image().masterFlags() & 0x02, 0);
    m_f.unit().TakeFrames();
    QVERIFY(history().Undo());
    QVERIFY(sub->lrToSwBox()->isChecked());
    QCOMPARE(m_f.image().masterFlags() & 0x02, 0x02);
    QCOMPARE(lrShown.count(), 1);
    QCOMPARE(slopeShown.count(), 2);
    QCOMPARE(fader.count(), 0);
    QCOMPARE(gainText->text(), QStringLiteral("marker"));
    writes = LoopbackUnit::Writes(m_f.unit().TakeFrames());
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes[0].address, 835);

    QTest::mouseClick(w().inputSection()->masterMuteButton(), Qt::LeftButton);
    QVERIFY(history().Undo());
    QCOMPARE(fader.count(), 1);
    QCOMPARE(gainText->text(), gain);
    QCOMPARE(w().workspace().state().refreshing, 0);
  }

  // An undo of one output's mute or polarity click shows that key only, sends the mask once,
  // and leaves the key as a refresh leaves it: the polarity key with the refresh's fixed
  // Chinese caption, where the click had put the table's caption of the language.
  void anUndoOfAnOutputKeyShowsOnlyThatKey() {
    Connected();
    w().OnEnglishChosen();
    OutputDrawer* drawer = w().outputDrawerContent();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (int i = 0; i < OutputDrawer::kSlots; ++i) {
      spies.push_back(std::make_unique<QSignalSpy>(drawer->muteBinding(i), &Binding::shown));
      spies.push_back(std::make_unique<QSignalSpy>(drawer->polarityBinding(i), &Binding::shown));
    }
    const int mute = m_f.image().muteMask();
    const int polarity = m_f.image().polarityMask();
    drawer->muteButton(4)->click();
    drawer->polarityButton(2)->click();
    QCOMPARE(int(m_f.image().muteMask()), mute ^ 0x10);
    QCOMPARE(int(m_f.image().polarityMask()), polarity ^ 0x04);
    const QString clicked = drawer->polarityButton(2)->text();
    QVERIFY(!clicked.contains(QStringLiteral("相")));
    QLabel* level = drawer->levelText(0);
    level->setText(QStringLiteral("marker"));
    m_f.unit().TakeFrames();

    QVERIFY(history().Undo());
    QCOMPARE(int(m_f.image().polarityMask()), polarity);
    QCOMPARE(drawer->polarityButton(2)->isChecked(), (polarity & 0x04) != 0);
    QCOMPARE(drawer->polarityButton(2)->text(), (polarity & 0x04) != 0 ? QStringLiteral("反 相") : QStringLiteral("正 相"));
    QVERIFY(history().Undo());
    QCOMPARE(int(m_f.image().muteMask()), mute);
    QCOMPARE(drawer->muteButton(4)->isChecked(), (mute & 0x10) != 0);
    for (int i = 0; i < OutputDrawer::kSlots; ++i) {
      QCOMPARE(spies[std::size_t(2 * i)]->count(), i == 4 ? 1 : 0);
      QCOMPARE(spies[std::size_t(2 * i + 1)]->count(), i == 2 ? 1 : 0);
    }
    QCOMPARE(level->text(), QStringLiteral("marker"));
    const QList<LoopbackUnit::Frame> writes = LoopbackUnit::Writes(m_f.unit().TakeFrames());
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes[0].address, 214);
    QCOMPARE(int(std::uint8_t(writes[0].data[0])), polarity);
    QCOMPARE(writes[1].address, 215);
    QCOMPARE(int(std::uint8_t(writes[1].data[0])), mute);
    QCOMPARE(w().workspace().state().refreshing, 0);
  }

  // An undo of one Preset box shows that box only. The box passes the change on, so the
  // mask leaves twice, as it always did when the whole window was refreshed: the step's
  // frame, then the box's.
  void anUndoOfAPresetBoxShowsOnlyThatBox() {
    Connected();
    InputDrawer* drawer = w().inputDrawerContent();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (int i = 0; i < InputDrawer::kInputCount; ++i) {
      spies.push_back(std::make_unique<QSignalSpy>(drawer->presetBinding(i), &Binding::shown));
    }
    for (int i = 0; i < InputDrawer::kPrologicInputs; ++i) {
      spies.push_back(std::make_unique<QSignalSpy>(drawer->prologicBinding(i), &Binding::shown));
    }
    QSignalSpy fader(w().inputSection()->faderBinding(), &Binding::shown);
    const int mask = m_f.image().presetEnableMask();
    QCOMPARE(mask & 0x04, 0);
    drawer->presetBinding(2)->button()->click();
    QCOMPARE(int(m_f.image().presetEnableMask()), mask | 0x04);
    QLabel* level = m_f.Control<QLabel>("StaticText1");
    level->setText(QStringLiteral("marker"));
    m_f.unit().TakeFrames();

    QVERIFY(history().Undo());
    QCOMPARE(int(m_f.image().presetEnableMask()), mask);
    QVERIFY(!drawer->presetBinding(2)->button()->isChecked());
    for (std::size_t i = 0; i < spies.size(); ++i) QCOMPARE(spies[i]->count(), i == 2 ? 1 : 0);
    QCOMPARE(fader.count(), 0);
    QCOMPARE(level->text(), QStringLiteral("marker"));
    QList<LoopbackUnit::Frame> writes = LoopbackUnit::Writes(m_f.unit().TakeFrames());
    QCOMPARE(writes.size(), 2);
    for (const LoopbackUnit::Frame& frame : writes) {
      QCOMPARE(frame.address, 194);
      QCOMPARE(int(std::uint8_t(frame.data[0])), mask);
    }

    QVERIFY(history().Redo());
    QVERIFY(drawer->presetBinding(2)->button()->isChecked());
    QCOMPARE(spies[2]->count(), 2);
    QCOMPARE(level->text(), QStringLiteral("marker"));
    QCOMPARE(w().workspace().state().refreshing, 0);
  }
};

QTEST_MAIN(BindingTest)
#include "BindingTest.moc"
