#include "desktop/CStowlineDoc.h"

#include <utility>

#include "cloud/MegaSupport.h"
#include "config/AppSettings.h"
#include "config/ConfigFile.h"
#include "config/SourceDisks.h"
#include "config/TargetDisk.h"
#include "desktop/CSLFormView.h"
#include "desktop/Commands.h"
#include "desktop/ControlWalk.h"
#include "desktop/FrameLink.h"
#include "platform/FileUtil.h"
#include "platform/ProfileFile.h"
#include "platform/ProfileNumber.h"
#include "platform/Utf.h"
#include "targets/TargetFactory.h"

namespace stowline {
namespace {

bool FileExists(const QString& path) {
  const std::string file = path.toStdString();
  return PathExists(file) && !IsDirectory(file);
}

// Keeps the document's modified flag from following changes the program
// makes to the pages while it fills them.
// Key 1170 as the engine reads it: a missing or empty value means the cloud.
bool IsCloudTarget(const ProfileDocument& doc) {
  auto kind = doc.Get(u"Settings", u"1170");
  return !kind || kind->empty() || ParseProfileNumber(Utf16ToUtf8(*kind)) == 2;
}

class QuietScope {
 public:
  explicit QuietScope(int& counter) : counter_(counter) { ++counter_; }
  ~QuietScope() { --counter_; }
  QuietScope(const QuietScope&) = delete;
  QuietScope& operator=(const QuietScope&) = delete;

 private:
  int& counter_;
};

}  // namespace

CStowlineDoc::CStowlineDoc(std::string appFolder, bool wizardMode, QObject* parent)
    : QObject(parent),
      appFolder_(std::move(appFolder)),
      wizardMode_(wizardMode),
      scrambler_(Scrambler::FromSettings(AppSettings(appFolder_))),
      cloud_(NewCloud()) {}

std::unique_ptr<CMegaSupport> CStowlineDoc::NewCloud() const {
  auto cloud = std::make_unique<CMegaSupport>(
      CloudSettings::FromAppSettings(AppSettings(appFolder_)), scrambler_);
  // Someone waits for each of its answers: one attempt, a short connection wait.
  cloud->SetSingleAttempt(true);
  cloud->SetTimeouts(kInteractiveConnectSeconds, 60);
  return cloud;
}

std::unique_ptr<CMegaSupport> CStowlineDoc::TakeCloud() {
  std::unique_ptr<CMegaSupport> taken = std::move(cloud_);
  cloud_ = NewCloud();
  return taken;
}

void CStowlineDoc::ReturnCloud(std::unique_ptr<CMegaSupport> cloud) {
  // No stop flag of a finished probe stays behind.
  cloud->SetStopFlag(nullptr);
  cloud->Disconnect();
  cloud_ = std::move(cloud);
}

CStowlineDoc::~CStowlineDoc() = default;

void CStowlineDoc::AddView(CSLFormView* view) { views_.push_back(view); }

void CStowlineDoc::UpdateAllViews(ViewHint hint, const HintArgument& argument) {
  // A view may broadcast in turn; the list itself never changes meanwhile.
  for (CSLFormView* view : views_) {
    view->OnUpdate(hint, argument);
    // One refusal is enough: the user sees one message, not one per page.
    if (hint == HintCollect && !saveAllowed) break;
  }
}

void CStowlineDoc::ReinitialiseViews() {
  QuietScope quiet(quiet_);
  for (CSLFormView* view : views_) view->OnInitialUpdate();
}

void CStowlineDoc::SetModifiedFlag(bool modified) {
  if (modified && quiet_ > 0) return;
  if (modified_ == modified) return;
  modified_ = modified;
  emit titleChanged(GetTitle());
}

QString CStowlineDoc::GetTitle() const {
  QString title = name_.isEmpty() && path_.isEmpty() ? tr("Untitled") : name_;
  return modified_ ? title + QLatin1Char('*') : title;
}

void CStowlineDoc::SetTitle(const QString& name) {
  name_ = name;
  emit titleChanged(GetTitle());
}

QString CStowlineDoc::ConfigurationPath(const QString& fileName) const {
  return QString::fromStdString(appFolder_) + fileName + QStringLiteral(".slc");
}

bool CStowlineDoc::WriteFile(const QString& path) {
  std::string file = path.toStdString();
  if (!ProfileFile::Ensure(file)) return false;
  Account account;
  bool cloud = true;
  bool written = ProfileFile::Update(file, [&](ProfileDocument& doc) {
    for (CSLFormView* view : views_) {
      for (const auto& [key, value] : CollectControls(*view, scrambler_)) {
        doc.Set(u"Settings", key, value);
        if (key == u"1168" || key == u"1167") account.emplace_back(key, value);
      }
    }
    doc.ClearSection(u"Selection");
    if (restoreFromArchive) doc.Set(u"Settings", u"1200", u"1");
    cloud = IsCloudTarget(doc);
    // Only a cloud configuration keeps a cloud session; one kept from when
    // this configuration used the cloud is dropped.
    auto sid = doc.Get(u"Settings", u"sid");
    if (!cloud && sid && !sid->empty())
      for (const char16_t* key : {u"sid", u"key", u"uh"}) doc.Set(u"Settings", key, u"");
  });
  if (!written) return false;
  UpdateAllViews(HintWriteSelection, HintArgument::Text(path));
  // After the selection, as slctl writes a new file.
  if (!ProfileFile::Update(file, [&](ProfileDocument& doc) {
        for (CSLFormView* view : views_) view->SaveSections(doc);
      }))
    return false;
  return !cloud || WriteSession(file, account);
}

void CStowlineDoc::RememberDisks(const std::string& file) {
  SourceDisks::Remember(file);
  const bool accept = std::exchange(acceptNewDisk, false);
  if (ConfigFile::ReadNumber(file, 1170, 0).value != kTargetFolder) return;
  const std::string target = ConfigFile::ReadText(file, 1105);
  // A target set or changed is remembered where it is; an empty mount point
  // is never taken for the disk that belongs there.
  if (!accept) TargetDisk::RememberIfNew(file, target);
  else if (TargetDisk::Check(file, target) != TargetDisk::State::kNotConnected) TargetDisk::Remember(file, target);
}

bool CStowlineDoc::WriteSession(const std::string& file, const Account& account) {
  if (!cloud_->SaveSession(file)) return false;
  // The session save also writes the account the cloud client last logged in
  // with; the page's user name and password are the ones to keep.
  if (account.empty()) return true;
  return ProfileFile::Update(file, [&](ProfileDocument& doc) {
    for (const auto& [key, value] : account) doc.Set(u"Settings", key, value);
  });
}

QString CStowlineDoc::SaveConfiguration(const QString& fileName, const QString& displayName,
                                        bool temporary) {
  QString path = ConfigurationPath(fileName);
  saveAllowed = true;
  temporarySave = temporary;
  HintArgument collect;
  collect.document = this;
  UpdateAllViews(HintCollect, collect);
  bool allowed = saveAllowed;
  temporarySave = false;
  if (!allowed || !WriteFile(path)) return {};
  RememberDisks(path.toStdString());
  if (!temporary) {
    path_ = path;
    modified_ = false;
    SetTitle(displayName);
    SendMessage(WM_SERVICE_RESTART);
  }
  return path;
}

bool CStowlineDoc::LoadConfiguration(const QString& fileName) {
  QString path = ConfigurationPath(fileName);
  if (!FileExists(path)) return false;
  std::string file = path.toStdString();
  {
    QuietScope quiet(quiet_);
    ReinitialiseViews();
    ProfileDocument settings = ProfileFile::Load(file);
    // A new configuration starts with a folder target, but a file without
    // a target kind has always meant the cloud, and still does.
    if (IsCloudTarget(settings)) settings.Set(u"Settings", u"1170", u"2");
    for (CSLFormView* view : views_) {
      ApplyControls(*view, settings, scrambler_);
      view->LoadSections(settings);
    }
    if (!wizardMode_ || wizardTask == 1 || wizardTask == 4) {
      HintArgument selection;
      selection.selection = ConfigFile::ReadSelection(file);
      UpdateAllViews(HintReadSelection, selection);
    }
    UpdateAllViews(HintConfigPath, HintArgument::Text(path));
    cloud_->LoadSession(file);
    path_ = path;
    modified_ = false;
    SetTitle(QString::fromStdString(ConfigFile::ReadText(file, 1098)));
  }
  UpdateAllViews(HintLoaded);
  return true;
}

void CStowlineDoc::NewDocument() {
  {
    QuietScope quiet(quiet_);
    ReinitialiseViews();
    path_.clear();
    modified_ = false;
    SetTitle(QString());
  }
  UpdateAllViews(HintLoaded);
}

void CStowlineDoc::SendCommand(int command) {
  if (frame_ != nullptr) frame_->SendCommand(command);
}

bool CStowlineDoc::FrameIsRunning() const { return frame_ != nullptr && frame_->IsRunning(); }

void CStowlineDoc::SendMessage(int message) {
  if (frame_ != nullptr) frame_->SendMessage(message);
}

}  // namespace stowline
