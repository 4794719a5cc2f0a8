#pragma once
// The program's state outside any window: the program flags, the one parameter image, the
// project document, the UDP link, the edit intents, the edit operation with its undo history, the whole-unit
// commands and the device search, and whether the connected unit holds edits it has not
// stored. Built before the window and destroyed after it; the window, each region, the
// command-line companion and its services hold references to it and to nothing else that
// assembles a link and an image. Needs a QCoreApplication, no widgets and no display.

#include <QObject>
#include <QString>

#include <memory>
#include <utility>

#include "core/AppState.h"
#include "files/ProjectDocument.h"
#include "model/ParameterImage.h"

namespace mzr {

class DeviceCommands;
class DeviceDiscovery;
class EditHistory;
class EditIntents;
class EditOperation;
class ParamLink;

class Workspace final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(Workspace)

 public:
  struct Options {
    quint16 udpPort = 0;  // 0: MZR4700_PORT, else 2305
    QString bindAddress = QStringLiteral("0.0.0.0");  // dotted IPv4
    QString configPath;   // empty: the Config.ini the program reads
    int linkTimeoutMs = 2000;   // Timer2
    int networkSettleMs = 300;  // between "ModiNet!" and the new search
  };

  Workspace();
  explicit Workspace(Options options, QObject* parent = nullptr);
  ~Workspace() override;

  AppState& state() { return m_state; }
  const AppState& state() const { return m_state; }
  ParameterImage& image() { return m_image; }
  const ParameterImage& image() const { return m_image; }
  ProjectDocument& document() { return m_document; }
  const ProjectDocument& document() const { return m_document; }
  ParamLink& link() { return *m_link; }
  EditOperation& edits() { return *m_edits; }
  EditHistory& history() { return *m_history; }
  // What each edit a person or a script can do means: plans for edits() to carry out.
  const EditIntents& intents() const { return *m_intents; }
  DeviceCommands& commands() { return *m_commands; }
  DeviceDiscovery& discovery() { return *m_discovery; }
  const Options& options() const { return m_options; }
  quint16 port() const;

  // Edits were sent to the connected unit since it last stored its image (the download's
  // store acknowledged) or since its image was read: a power cut would bring back its
  // stored setup. False while no unit is connected.
  bool unitUnsaved() const { return m_unitUnsaved; }

  // The refreshing flag is set here and nowhere else. While it is 1 the program itself is
  // moving image values into controls: the handlers those moves raise store and send nothing
  // (the subwoofer's slope is stored unsent). Outside it a control's move is a person's edit.
  //
  // Runs show with refreshing at 1; it ends at 0 however show ends, as a refresh always has
  // ended: a refresh is never half over when its bracket closes.
  template <typename Show>
  void Refresh(Show&& show) {
    const RefreshingScope bracket(m_state);
    std::forward<Show>(show)();
  }
  // The same for a refresh that may run inside an open bracket (a control made when first
  // needed, whose first showing can come in a handler's bracket or in a refresh): refreshing
  // at 1, then given back as it was found.
  template <typename Show>
  void RefreshWithin(Show&& show) {
    const RefreshingHold bracket(m_state);
    std::forward<Show>(show)();
  }

 signals:
  void unitUnsavedChanged(bool unsaved);
  // The whole image was replaced from a unit (its image read back, or the unit connected
  // with the image its search reply carried): every control shows it again. Emitted inside
  // the refreshing bracket, after the history was cleared.
  void imageReplaced();

 private:
  void SetUnitUnsaved(bool unsaved);

  Options m_options;
  AppState m_state;
  ParameterImage m_image;
  ProjectDocument m_document;
  // Declared in the order they are built; members are destroyed in reverse, so the search
  // unhooks itself from the link before the link goes.
  std::unique_ptr<ParamLink> m_link;
  std::unique_ptr<EditOperation> m_edits;
  std::unique_ptr<EditHistory> m_history;
  std::unique_ptr<EditIntents> m_intents;
  std::unique_ptr<DeviceCommands> m_commands;
  std::unique_ptr<DeviceDiscovery> m_discovery;
  bool m_unitUnsaved = false;
};

}  // namespace mzr
