// Renders the desktop program's windows to PNG files, offscreen, with a
// sample configuration loaded: every classic page, the progress dialog, the
// "File exists" prompt, the FTP folder browser and an error message.
//   StowlineScreenshots DIR [--lang LANGUAGE] [--dark]
// --lang renders the texts in that language ("de", "fr"); --dark uses a dark
// colour scheme. The scale follows QT_SCALE_FACTOR.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPalette>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <cstdio>
#include <fstream>

#include "desktop/CMainFrame.h"
#include "desktop/COverwriteDialog.h"
#include "desktop/CQnwFTPBrowser.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/CStowlineView.h"
#include "desktop/CUpdateDialog.h"
#include "desktop/CWaitDialog.h"
#include "desktop/CWizardView.h"
#include "desktop/Prompts.h"
#include "desktop/Translations.h"
#include "desktop/WizardTasks.h"
#include "engine/CZipper.h"
#include "platform/ProfileFile.h"
#include "targets/FtpTestServer.h"

using namespace stowline;

namespace {

// Creates the parent folders first. A file that cannot be opened is skipped without a message.
void WriteText(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(text);
}

// A small home folder to back up.
void MakeSampleFiles(const QString& home) {
  // Non-ASCII names and sizes from a few KB up to about 300 KB give the windows varied rows to
  // show.
  WriteText(home + "/Documents/Letters/zoë.txt", "Dear Zoë,\nthe backup works.\n");
  WriteText(home + "/Documents/Letters/bank.txt", QByteArray(4000, 'b'));
  WriteText(home + "/Documents/Photos/2026/beach.raw", QByteArray(300000, 'p'));
  WriteText(home + "/Documents/Projects/plan.odt", QByteArray(20000, 'o'));
  // Empty folders, so the source tree shows more than Documents.
  QDir().mkpath(home + "/Music");
  QDir().mkpath(home + "/Videos");
}

// The file is made first and then edited in one Update call. It holds the same control ids that
// the classic pages store, plus one selected folder marked "3", which the save test uses for a
// folder with all its subfolders.
void WriteSampleConfiguration(const QString& path, const QString& home) {
  const std::string file = path.toStdString();
  ProfileFile::Ensure(file);
  ProfileFile::Update(file, [&](ProfileDocument& doc) {
    doc.Set(u"Settings", u"1098", u"Documents");
    doc.Set(u"Settings", u"1053", u"0");
    doc.Set(u"Settings", u"1057", u"1");
    doc.Set(u"Settings", u"1035", u"Documents \\YYYY-\\MM-\\DD \\hh \\mm \\ss");
    doc.Set(u"Settings", u"1105", (home + "/Backups").toStdU16String());
    doc.Set(u"Settings", u"1170", u"0");
    doc.Set(u"Settings", u"1042", u"2");
    doc.Set(u"Settings", u"1092", u"1");
    doc.Set(u"Settings", u"1046", u"0");
    doc.Set(u"Settings", u"1065", u"1");
    doc.Set(u"Settings", u"1091", u"1");
    doc.Set(u"Settings", u"1055", u"*.txt;*.odt;*.raw");
    doc.Set(u"Settings", u"1192", (home + "/Restored").toStdU16String());
    doc.Append(u"Selection", (home + "/Documents").toStdU16String(), u"3");
  });
}

// The widget is shown, and pending events are run so that layout and painting are done before
// grab. Each written path goes to stdout; a failed write goes to stderr and returns false.
bool Save(QWidget& widget, const QString& dir, const QString& name) {
  widget.show();
  QApplication::processEvents();
  const QString path = dir + "/" + name + ".png";
  if (!widget.grab().save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

// Wizard mode: the home page without and with saved configurations, then
// every step of every task with the sample configuration loaded.
bool SaveWizard(const QString& out, const QString& scratch, const std::string& appFolder) {
  bool ok = true;
  // A configuration folder with no configurations in it, for the home page as a first-time user
  // sees it.
  const QString emptyFolder = scratch + "/config-empty/Quenwick/Stowline/";
  QDir().mkpath(emptyFolder);
  {
    CStowlineDoc doc(emptyFolder.toStdString(), true);
    CMainFrame frame(&doc, true);
    doc.NewDocument();
    doc.UpdateAllViews(HintWizardStep);
    ok &= Save(frame, out, "wizard-home-new-user");
  }
  CStowlineDoc doc(appFolder, true);
  CMainFrame frame(&doc, true);
  doc.NewDocument();
  doc.UpdateAllViews(HintWizardStep);
  ok &= Save(frame, out, "wizard-home");
  const char* names[] = {"create", "modify", "delete", "status", "restore", "execute"};
  for (int task = TaskCreate; task <= TaskExecute; ++task) {
    doc.wizardTask = task;
    // Every task but create runs on the sample configuration.
    if (task != TaskCreate) doc.LoadConfiguration("1");
    const std::vector<int>& steps = TaskSteps(task);
    // Skips the first and the last step: with five steps, i takes 1, 2 and 3.
    for (size_t i = 1; i + 1 < steps.size(); ++i) {
      doc.wizardIndex = int(i);
      doc.wizardStep = steps[i];
      doc.UpdateAllViews(HintWizardStep);
      // names is indexed by task, so TaskCreate to TaskExecute must be 0 to 5 in this order.
      ok &= Save(frame, out, QStringLiteral("wizard-%1-%2-step%3").arg(task).arg(names[task]).arg(steps[i]));
    }
  }
  return ok;
}

}  // namespace

// A dark colour scheme as desktops set one: light text on dark grey.
QPalette DarkPalette() {
  QPalette p;
  const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, window);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, QColor(61, 174, 233));
  p.setColor(QPalette::HighlightedText, Qt::black);
  p.setColor(QPalette::Link, QColor(100, 170, 255));
  // Disabled text is drawn mid-grey, so on the dark background it still looks disabled.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
  return p;
}

int main(int argc, char** argv) {
  // Set before the QApplication is built, because the platform is chosen when it is built.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStringList args = QApplication::arguments().mid(1);
  QString language;
  bool dark = false;
  // i only moves on past an argument that is kept, since removing an option moves the next
  // argument to i. With "out --lang", "--lang" has no value and stays, so two arguments remain and
  // the usage error exits with 2.
  for (qsizetype i = 0; i < args.size();) {
    if (args[i] == QStringLiteral("--lang") && i + 1 < args.size()) {
      language = args[i + 1];
      args.remove(i, 2);
    } else if (args[i] == QStringLiteral("--dark")) {
      dark = true;
      args.remove(i);
    } else {
      ++i;
    }
  }
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: StowlineScreenshots DIR [--lang LANGUAGE] [--dark]\n");
    return 2;
  }
  // A language without a catalogue only gives a warning; the pictures are made in English.
  if (!language.isEmpty() && !Translations::Install(QLocale(language)))
    std::fprintf(stderr, "no catalogue for %s: the texts stay English\n", qPrintable(language));
  if (dark) {
    // Fusion draws with the application palette, so the dark colours show on every control.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(DarkPalette());
  }
  const QString out = QDir(args[0]).absolutePath();
  QDir().mkpath(out);

  QTemporaryDir scratch;
  const QString home = scratch.path() + "/home/ann";
  // The configuration and runtime folders lie inside scratch, so the machine's own settings are
  // neither read nor changed, and all of it goes when scratch is deleted at exit.
  qputenv("XDG_CONFIG_HOME", (scratch.path() + "/config").toUtf8());
  qputenv("XDG_RUNTIME_DIR", (scratch.path() + "/runtime").toUtf8());
  QDir().mkpath(scratch.path() + "/config/Quenwick/Stowline");
  QDir().mkpath(scratch.path() + "/runtime");
  // Owner-only access, as the XDG spec asks of a runtime folder.
  QFile::setPermissions(scratch.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  MakeSampleFiles(home);
  // The source tree opens on the sample home, not on the machine's.
  qputenv("HOME", home.toUtf8());
  QDir().mkpath(home + "/Backups");

  const std::string appFolder = (scratch.path() + "/config/Quenwick/Stowline/").toStdString();
  CStowlineDoc doc(appFolder, false);
  CMainFrame frame(&doc, false);
  frame.resize(900, 680);
  doc.NewDocument();

  // Two runs, so that the manager and the restore page have something to show.
  const QString config = doc.ConfigurationPath("1");
  WriteSampleConfiguration(config, home);
  // Each CZipper runs one backup of the sample configuration straight away.
  CZipper(config.toStdString()).Backup();
  // Archive names carry the second: the next run starts in a later one.
  QThread::msleep(1100);
  // The second run backs up a changed file, so the two runs differ.
  WriteText(home + "/Documents/Letters/zoë.txt", "Dear Zoë,\nthe backup still works.\n");
  CZipper(config.toStdString()).Backup();
  // Loaded after both runs, so the pages show the finished configuration and its runs.
  doc.LoadConfiguration("1");

  bool ok = true;
  const char* names[] = {"classic-1-backup-options", "classic-2-filter-options",
                         "classic-3-backup-manager", "classic-4-restore"};
  // The page index is cast to CStowlineView::Page, so names follows the order of that enum.
  for (int page = 0; page < 4; ++page) {
    frame.MainView()->ShowPage(static_cast<CStowlineView::Page>(page));
    ok &= Save(frame, out, names[page]);
  }

  CWaitDialog progress(CWaitDialog::kBackup, &frame);
  progress.SetStatus(QStringLiteral("Adding file: Documents/Photos/2026/beach.raw"));
  progress.SetProgress(42);
  ok &= Save(progress, out, "progress");
  progress.hide();

  COverwriteDialog overwrite(home + "/Restored/Documents/Letters/zoë.txt", &frame);
  ok &= Save(overwrite, out, "overwrite");
  overwrite.hide();

  CUpdateDialog update(QStringLiteral("1.6"), QStringLiteral("1.7"),
                       QStringLiteral("Restores keep the exact file times.\nThe wizard offers folders and FTP servers as targets."),
                       &frame);
  ok &= Save(update, out, "update-available");
  update.hide();

  QMessageBox error(QMessageBox::Critical, QCoreApplication::translate("Prompts", "Error"),
                    QCoreApplication::translate("stowline::COutputView", "Target directory path cannot be empty."),
                    QMessageBox::Ok, &frame);
  ok &= Save(error, out, "message-error");
  error.hide();

  FtpTestServer server;
  for (const char* folder : {"backups/laptop/2026", "backups/desktop", "photos", "public"})
    QDir().mkpath(QString::fromStdString(server.home()) + "/" + folder);
  // Without the server there is no picture and the exit code is 1; the other pictures are still
  // made.
  if (server.Start()) {
    CQnwFTPBrowser browser(appFolder, &frame);
    // DoModal goes through this handler: it takes the picture while the browser is open, then
    // returns Rejected so the call ends without a user. Any other dialog is rejected at once.
    Prompts::SetDialogHandler([&](QDialog& dialog) {
      if (&dialog != &browser) return int(QDialog::Rejected);
      browser.resize(360, 320);
      browser.show();
      // Opens the "backups" folder and selects it, so the picture shows a level below the root.
      if (QTreeWidgetItem* root = browser.Tree()->topLevelItem(0)) {
        for (int i = 0; i < root->childCount(); ++i) {
          if (root->child(i)->text(0) == "backups") {
            root->child(i)->setExpanded(true);
            browser.Tree()->setCurrentItem(root->child(i));
          }
        }
      }
      // ok is captured by reference, so a failed picture here also changes the exit code.
      ok &= Save(browser, out, "ftp-browser");
      return int(QDialog::Rejected);
    });
    browser.SetStart(QString::fromStdString(server.Host()), FtpTestServer::kUser, FtpTestServer::kPassword);
    browser.DoModal();
    // The handler captures local variables, so it is removed before they go out of scope.
    Prompts::SetDialogHandler(nullptr);
  } else {
    std::fprintf(stderr, "the test FTP server did not start: no FTP browser picture\n");
    ok = false;
  }
  ok &= SaveWizard(out, scratch.path(), appFolder);
  return ok ? 0 : 1;
}
