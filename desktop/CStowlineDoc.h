// The configuration being edited. The pages hold its values in their
// controls; the document knows how to write them to a configuration file and
// read them back, broadcasts notifications to the views, and keeps the
// title, the modified flag and the cloud session.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "config/Scrambler.h"
#include "desktop/ViewHint.h"

namespace stowline {

class CMegaSupport;
class CSLFormView;
class FrameLink;

class CStowlineDoc : public QObject {
  Q_OBJECT
 public:
  // `appFolder` ends with "/".
  CStowlineDoc(std::string appFolder, bool wizardMode, QObject* parent = nullptr);
  ~CStowlineDoc() override;

  // Views receive notifications in the order they were added.
  void AddView(CSLFormView* view);
  const std::vector<CSLFormView*>& Views() const { return views_; }
  void UpdateAllViews(ViewHint hint, const HintArgument& argument = {});
  // Every view runs its initial update again (each page back to its defaults).
  void ReinitialiseViews();

  // --- title, path and modified flag ---
  bool IsModified() const { return modified_; }
  void SetModifiedFlag(bool modified = true);
  // The title with the trailing "*" while modified.
  QString GetTitle() const;
  // The title without the marker: the name a save uses.
  QString Name() const { return name_; }
  QString PathName() const { return path_; }

  // --- configuration files ---
  // Writes the configuration as `fileName` (a number or "~temporary~") in the
  // application folder. Returns the path, or "" when a page refused or the
  // file could not be written. Not temporary: the document takes the path and
  // `displayName` as its title, becomes unmodified and the scheduler is told.
  QString SaveConfiguration(const QString& fileName, const QString& displayName, bool temporary);
  // Loads configuration `fileName`; false when it does not exist.
  bool LoadConfiguration(const QString& fileName);
  // A new, empty configuration: every page back to its defaults, no path.
  void NewDocument();
  QString ConfigurationPath(const QString& fileName) const;
  const std::string& AppFolder() const { return appFolder_; }

  // --- the frame ---
  void SetFrame(FrameLink* frame) { frame_ = frame; }
  void SendCommand(int command);
  void SendMessage(int message);
  bool FrameIsRunning() const;

  bool IsWizardMode() const { return wizardMode_; }
  // The cloud client of the pages: a person waits for its answers, so it
  // makes one attempt and waits at most this long for a connection.
  static constexpr long kInteractiveConnectSeconds = 10;
  CMegaSupport& Cloud() { return *cloud_; }
  // Hands the cloud client to a probe on another thread; the document holds
  // a fresh one meanwhile. A probe that ends gives it back through
  // ReturnCloud (with its session); a cancelled one keeps it.
  std::unique_ptr<CMegaSupport> TakeCloud();
  void ReturnCloud(std::unique_ptr<CMegaSupport> cloud);
  const Scrambler& GetScrambler() const { return scrambler_; }

  // Flags shared with the pages (see the frame and the wizard).
  bool saveAllowed = false;
  bool advance = true;
  bool temporarySave = false;
  bool restoreFromArchive = false;
  // The user took the disk that holds the folder target now (see the output
  // page); the next save remembers it.
  bool acceptNewDisk = false;
  QString restoreTarget;  // without a trailing "/"
  QString language = QStringLiteral("English");
  // The wizard's position: current task (-1 none), the index into its
  // sequence of steps, and the step there.
  int wizardTask = -1;
  int wizardIndex = 0;
  int wizardStep = 0;

 signals:
  void titleChanged(const QString& title);

 private:
  void SetTitle(const QString& name);
  bool WriteFile(const QString& path);
  // Remembers which disks the saved target and selected folders are on.
  void RememberDisks(const std::string& file);
  // Keys 1168 and 1167 as the pages hold them.
  using Account = std::vector<std::pair<std::u16string, std::u16string>>;
  // The cloud session, for a cloud configuration.
  bool WriteSession(const std::string& file, const Account& account);
  std::unique_ptr<CMegaSupport> NewCloud() const;

  std::string appFolder_;
  bool wizardMode_;
  Scrambler scrambler_;
  std::unique_ptr<CMegaSupport> cloud_;
  std::vector<CSLFormView*> views_;
  FrameLink* frame_ = nullptr;
  bool modified_ = false;
  int quiet_ = 0;  // > 0 while pages are filled by the program, not the user
  QString name_;
  QString path_;
};

}  // namespace stowline
