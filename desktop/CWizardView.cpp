/*
 * Builds the wizard's home page as two grids of links, backup tasks and program tasks. Each link
 * is a picture, a bold green title and an optional description, all of which act alike when
 * clicked. OnInitialUpdate hides the switch link and, while no saved configuration is on disk, the
 * tasks that need one; OnUpdate repeats this each time the wizard comes back home. A click reaches
 * OnLink: program links send a command through the document, and task numbers go to StartTask,
 * which resets the document's wizard state and advances only when every view's collect pass left
 * saving allowed.
 */
#include "desktop/CWizardView.h"

#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QStyle>
#include <QVBoxLayout>
#include <utility>

#include "cloud/MegaSupport.h"
#include "config/AppFolder.h"
#include "desktop/CQdStatic.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/Commands.h"
#include "desktop/ControlId.h"
#include "desktop/Pictures.h"
#include "desktop/WizardTasks.h"
#include "fsenum/CQnwFileFind.h"

namespace stowline {
namespace {

const QColor kLinkColor(0, 85, 34);
const QColor kHeadingColor(128, 128, 128);

// Qt's own pictures where the desktop has no icon theme.
QStyle::StandardPixmap Fallback(const QString& icon) {
  // Keys are freedesktop icon names compared exactly; e.g. "edit-delete" gives SP_TrashIcon.
  static const std::pair<const char*, QStyle::StandardPixmap> kFallbacks[] = {
      {"document-new", QStyle::SP_FileDialogNewFolder},
      {"document-properties", QStyle::SP_FileDialogDetailedView},
      {"edit-delete", QStyle::SP_TrashIcon},
      {"view-list-details", QStyle::SP_FileDialogInfoView},
      {"document-revert", QStyle::SP_BrowserReload},
      {"media-playback-start", QStyle::SP_MediaPlay},
      {"view-restore", QStyle::SP_TitleBarNormalButton},
      {"application-exit", QStyle::SP_DialogCloseButton},
      {"help-about", QStyle::SP_MessageBoxInformation},
      {"help-contents", QStyle::SP_DialogHelpButton},
  };
  for (const auto& [name, pixmap] : kFallbacks)
    if (icon == QLatin1String(name)) return pixmap;
  // Any name missing from the table falls back to the plain file picture.
  return QStyle::SP_FileIcon;
}

// A sunken horizontal line, drawn under each section heading.
QFrame* Rule(QWidget* parent) {
  auto* rule = new QFrame(parent);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  return rule;
}

}  // namespace

CWizardView::CWizardView(CStowlineDoc* document, QWidget* parent)
    : CSLFormView(document, kDialogId, parent) {
  auto* welcome = new CQdStatic(tr("Welcome to Stowline!"), 1123, this);
  welcome->SetFont(14, false);
  auto* backupTasks = new CQdStatic(tr("Backup Tasks"), 1131, this);
  backupTasks->SetFont(9, false);
  backupTasks->SetTextColor(kHeadingColor);
  auto* programTasks = new CQdStatic(tr("Program Tasks"), 1132, this);
  programTasks->SetFont(9, false);
  programTasks->SetTextColor(kHeadingColor);

  auto* tasks = new QGridLayout;
  // Column 2 holds the descriptions and takes all spare width, so picture and title columns keep
  // their natural widths.
  tasks->setColumnStretch(2, 1);
  tasks->setHorizontalSpacing(10);
  // Each call passes the picture, title and description control numbers in that order, and the row
  // puts the tasks in this fixed order from 0 to 5.
  AddLink(tasks, 0, TaskCreate, "document-new", 1154, 1124, tr("Create new backup schedule"), 1147,
          tr("Add a new backup configuration"));
  AddLink(tasks, 1, TaskModify, "document-properties", 1156, 1125, tr("Modify backup schedule"), 1149,
          tr("Modify an existing backup configuration"));
  AddLink(tasks, 2, TaskDelete, "edit-delete", 1155, 1126, tr("Delete backup schedule"), 1148,
          tr("Delete an existing backup configuration"));
  AddLink(tasks, 3, TaskStatus, "view-list-details", 1157, 1127, tr("View status of backups"), 1150,
          tr("View status of all saved backup configurations"));
  AddLink(tasks, 4, TaskRestore, "document-revert", 1190, 1188, tr("Restore backup"), 1189,
          tr("Restore a backup configuration from a given date"));
  AddLink(tasks, 5, TaskExecute, "media-playback-start", 1093, 1134, tr("Execute backup now"), 1135,
          tr("Execute a selected backup configuration"));

  auto* program = new QGridLayout;
  program->setColumnStretch(2, 1);
  program->setHorizontalSpacing(10);
  // The switch link is built here, but OnInitialUpdate always hides it.
  AddLink(program, 0, kSwitch, "view-restore", 1159, 1129, tr("Switch to classic view"), 1152,
          tr("Classic view provides all-in-one access to program options and saved schedules"));
  AddLink(program, 1, kExit, "application-exit", 1160, 1130, tr("Exit"), 1153, tr("Close the program"));
  // About and Help pass description number 0, so AddLink adds no third part and column 2 stays
  // empty on their rows.
  AddLink(program, 2, kAbout, "help-about", 1165, 1133, tr("About"), 0, QString());
  AddLink(program, 3, kHelp, "help-contents", 1158, 1128, tr("Help"), 0, QString());

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(welcome);
  layout->addSpacing(8);
  layout->addWidget(backupTasks);
  layout->addWidget(Rule(this));
  layout->addLayout(tasks);
  layout->addSpacing(8);
  layout->addWidget(programTasks);
  layout->addWidget(Rule(this));
  layout->addLayout(program);
  layout->addStretch(1);
}

void CWizardView::AddLink(QGridLayout* grid, int row, int action, const char* icon, int pictureId,
                          int titleId, const QString& title, int descriptionId,
                          const QString& description) {
  // parts holds the picture, then the title, then the optional description; IsTaskShown relies on
  // the picture coming first.
  Link link{action, {}};
  auto* picture = new CQdStatic(QString(), pictureId, this);
  const QString iconName = QString::fromLatin1(icon);
  picture->setPixmap(
      Pictures::At(QIcon::fromTheme(iconName, style()->standardIcon(Fallback(iconName))), 24, this));
  picture->setAccessibleName(title);
  auto* heading = new CQdStatic(title, titleId, this);
  heading->SetFont(10, true);
  heading->SetTextColor(kLinkColor);
  link.parts = {picture, heading};
  grid->addWidget(picture, row, 0);
  grid->addWidget(heading, row, 1);
  if (descriptionId != 0) {
    auto* text = new CQdStatic(description, descriptionId, this);
    link.parts.push_back(text);
    grid->addWidget(text, row, 2);
  }
  // Each part is made a link and calls OnLink with the same `action`, captured by value.
  for (CQdStatic* part : link.parts) {
    part->SetLink(true);
    connect(part, &CQdStatic::clicked, this, [this, action] { OnLink(action); });
  }
  // Only the title takes the keyboard focus; picture and description repeat it.
  for (size_t i = 0; i < link.parts.size(); ++i)
    if (link.parts[i] != heading) link.parts[i]->setFocusPolicy(Qt::NoFocus);
  // The stored parts are widgets owned by this view as their parent; links_ only points at them.
  links_.push_back(link);
}

// True when the application folder holds at least one ".slc" file that is not a directory and
// whose title is not kTemporaryName.
bool CWizardView::SavedConfigurationExists() const {
  CQnwFileFind find;
  bool more = find.FindFile(GetDocument()->AppFolder() + "*.slc");
  while (more) {
    more = find.FindNextFile();
    // The entry is tested after each FindNextFile, whatever that call returned, and the loop ends
    // only after that test.
    if (!find.IsDirectory() && find.GetFileTitle() != kTemporaryName) return true;
  }
  return false;
}

void CWizardView::OnInitialUpdate() {
  SetDefaults();
  const bool saved = SavedConfigurationExists();
  for (const Link& link : links_) {
    // Switch is always hidden; Modify, Delete, Status and Execute appear only with a saved
    // configuration; the rest always show. With no ".slc" file, only Create, Restore, Exit, About
    // and Help remain.
    bool shown = link.action == kSwitch ? false
                 : (link.action == TaskModify || link.action == TaskDelete ||
                    link.action == TaskStatus || link.action == TaskExecute)
                     ? saved
                     : true;
    // All parts of a link share one visibility, so picture, title and description appear or vanish
    // together.
    for (CQdStatic* part : link.parts) part->setVisible(shown);
  }
  MarkLoaded();
}

bool CWizardView::IsTaskShown(int task) const {
  // isHidden reads the widget's own flag, which hiding this view does not change, so the answer
  // holds while the wizard shows another step.
  for (const Link& link : links_)
    if (link.action == task) return !link.parts.front()->isHidden();
  // A number that belongs to no link counts as not shown.
  return false;
}

void CWizardView::OnUpdate(ViewHint hint, const HintArgument& argument) {
  CSLFormView::OnUpdate(hint, argument);
  // The base class sees every hint; this page reacts only to wizard-step changes.
  if (hint != HintWizardStep) return;
  const bool home = GetDocument()->wizardStep == StepHome;
  if (home) OnInitialUpdate();  // the task list follows the files on disk
  // The page is visible only on StepHome, and it is refreshed before it is shown.
  setVisible(home);
}

void CWizardView::OnLink(int action) {
  switch (action) {
    case kSwitch: GetDocument()->SendCommand(CmdSwitchMode); break;
    case kExit: GetDocument()->SendCommand(CmdExit); break;
    case kAbout: GetDocument()->SendCommand(CmdAbout); break;
    case kHelp: GetDocument()->SendCommand(CmdHelp); break;
    // Any action below kSwitch (100) is a task number.
    default: StartTask(action); break;
  }
}

void CWizardView::StartTask(int task) {
  CStowlineDoc* doc = GetDocument();
  // Create starts from nothing: cleared selection, no cloud session and no archive restore;
  // Restore starts from a new document.
  if (task == TaskCreate) {
    doc->SendCommand(CmdResetSelection);
    doc->Cloud().ClearSession();
    doc->restoreFromArchive = false;
  }
  if (task == TaskRestore) doc->SendCommand(CmdNew);
  // The wizard index, step and save flag are reset before the views are asked to collect.
  doc->wizardTask = task;
  doc->wizardIndex = 0;
  doc->wizardStep = StepHome;
  doc->saveAllowed = true;
  HintArgument collect;
  collect.document = doc;
  // Each view collects its values; any of them may clear saveAllowed, and the task then stops here
  // with the home page unchanged.
  doc->UpdateAllViews(HintCollect, collect);
  if (!doc->saveAllowed) return;
  // Views are reinitialised for the chosen task before the wizard advances.
  doc->ReinitialiseViews();
  doc->UpdateAllViews(HintWizardAdvance);
}

}  // namespace stowline
