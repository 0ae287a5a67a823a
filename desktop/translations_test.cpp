// The program in German and French: the catalogues built from the .ts files
// load for the user's locale, the German texts fit the windows at their
// smallest, and what the program stores reads the same in every language.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

#include "desktop/CMainFrame.h"
#include "desktop/COutputView.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/Commands.h"
#include "desktop/ControlId.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/Translations.h"
#include "desktop/WizardTasks.h"
#include "platform/ProfileFile.h"

using namespace stowline;
using namespace stowline::test;

namespace {

// Texts shown in `window` that do not fit the room they were given.
QStringList ClippedTexts(QWidget* window) {
  QStringList clipped;
  auto report = [&](QWidget* w, const QString& text, int need, int have) {
    clipped.append(QStringLiteral("%1 \"%2\" needs %3 px, has %4")
                       .arg(QString::fromLatin1(w->metaObject()->className()), text)
                       .arg(need)
                       .arg(have));
  };
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || w->width() <= 0) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->text().isEmpty() || label->pixmap().cacheKey() != 0) continue;
      if (label->wordWrap()) {
        const int need = label->heightForWidth(label->width());
        if (need > label->height() + 1) report(w, label->text(), need, label->height());
      } else if (label->sizeHint().width() > label->width() + 1) {
        report(w, label->text(), label->sizeHint().width(), label->width());
      }
    } else if (auto* push = qobject_cast<QPushButton*>(w)) {
      // A push button's size hint has a minimum width of its own; the text
      // and the frame around it are what must fit.
      QString text = push->text();
      text.remove(QLatin1Char('&'));
      const int need = push->fontMetrics().horizontalAdvance(text) + 8;
      if (!text.isEmpty() && need > push->width()) report(w, push->text(), need, push->width());
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      if (button->text().isEmpty()) continue;
      if (button->sizeHint().width() > button->width() + 1)
        report(w, button->text(), button->sizeHint().width(), button->width());
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      const int need = group->fontMetrics().horizontalAdvance(group->title()) + 16;
      if (!group->title().isEmpty() && need > group->width()) report(w, group->title(), need, group->width());
    }
  }
  return clipped;
}

// [LastRun] Result and the run log with every digit made "#": the dates,
// times and sizes of two runs differ, their words must not.
QString StoredWords(const CStowlineDoc& doc) {
  const std::string file = doc.ConfigurationPath("1").toStdString();
  auto result = ProfileFile::Read(file, "LastRun", "Result");
  QString text = QString::fromStdString(result.value_or("<no result>")) + QLatin1Char('\n') +
                 QString::fromUtf8(ReadFile(doc.ConfigurationPath("1").replace(".slc", ".log")));
  return text.replace(QRegularExpression(QStringLiteral("[0-9]")), QStringLiteral("#"));
}

}  // namespace

class TranslationsTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { Translations::Remove(); }

  void cataloguesFollowTheLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("catalogue");
    QTest::addColumn<QString>("test");
    QTest::addColumn<QString>("kind");
    QTest::newRow("German") << "de_DE" << true << "Testen" << "Ordner";
    QTest::newRow("Austrian German") << "de_AT" << true << "Testen" << "Ordner";
    QTest::newRow("French") << "fr_FR" << true << "Tester" << "Dossier";
    QTest::newRow("English") << "en_GB" << false << "Test" << "Folder";
    QTest::newRow("Japanese, no catalogue") << "ja_JP" << false << "Test" << "Folder";
  }
  void cataloguesFollowTheLocale() {
    QFETCH(QString, locale);
    QFETCH(bool, catalogue);
    QFETCH(QString, test);
    QFETCH(QString, kind);
    QCOMPARE(Translations::Install(QLocale(locale)), catalogue);
    ScratchHome home;
    CStowlineDoc doc(home.AppFolderStd(), false);
    COutputView page(&doc);
    doc.AddView(&page);
    page.OnInitialUpdate();
    QCOMPARE(FindControl<QPushButton>(&page, 1175)->text(), test);
    QCOMPARE(FindControl<QComboBox>(&page, 1170)->currentText(), kind);
  }

  // At the smallest size of the classic window, and in the wizard's fixed
  // window at every step, no translated text is cut off.
  void textsFitTheSmallestWindow_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("wizard");
    for (const char* locale : {"de_DE", "fr_FR"}) {
      QTest::addRow("%s classic", locale) << QString::fromLatin1(locale) << false;
      QTest::addRow("%s wizard", locale) << QString::fromLatin1(locale) << true;
    }
  }
  void textsFitTheSmallestWindow() {
    QFETCH(QString, locale);
    QFETCH(bool, wizard);
    QVERIFY(Translations::Install(QLocale(locale)));
    ScratchHome home;
    ScriptedPrompts prompts;
    CStowlineDoc doc(home.AppFolderStd(), wizard);
    CMainFrame frame(&doc, wizard);
    doc.NewDocument();
    frame.resize(frame.minimumSize());
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QStringList clipped;
    auto look = [&](const QString& where) {
      QApplication::processEvents();
      for (const QString& text : ClippedTexts(&frame)) clipped.append(where + ": " + text);
    };
    if (wizard) {
      for (int task = TaskCreate; task <= TaskExecute; ++task) {
        doc.wizardTask = task;
        const std::vector<int>& steps = TaskSteps(task);
        for (size_t i = 0; i + 1 < steps.size(); ++i) {
          doc.wizardIndex = int(i);
          doc.wizardStep = steps[i];
          doc.UpdateAllViews(HintWizardStep);
          look(QStringLiteral("task %1 step %2").arg(task).arg(steps[i]));
        }
      }
    } else {
      for (QTabWidget* tabs : frame.findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
          tabs->setCurrentIndex(i);
          look(tabs->tabText(i));
        }
      }
    }
    clipped.removeDuplicates();
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
  }

  // The result and the log a run records are the same words in English and
  // in German: the scheduler and other programs read them.
  void storedTextsAreTheSameInEveryLanguage() {
    ScratchHome home;
    ScriptedPrompts prompts;
    const QString source = home.Path() + "/source", target = home.Path() + "/target";
    WriteNoise(source + "/a.bin", 1000);
    WriteNoise(source + "/sub/b.bin", 3000);
    QStringList words;
    for (const char* locale : {"en_US", "de_DE"}) {
      Translations::Install(QLocale(QString::fromLatin1(locale)));
      QDir(target).removeRecursively();
      QDir().mkpath(target);
      CStowlineDoc doc(home.AppFolderStd(), false);
      CMainFrame frame(&doc, false);
      doc.NewDocument();
      const std::string file = doc.ConfigurationPath("1").toStdString();
      QFile::remove(doc.ConfigurationPath("1"));
      ProfileFile::Ensure(file);
      ProfileFile::Update(file, [&](ProfileDocument& d) {
        d.Set(u"Settings", u"1098", u"Letters");
        d.Set(u"Settings", u"1053", u"1");
        d.Set(u"Settings", u"1057", u"0");
        d.Set(u"Settings", u"1035", u"Letters \\YYYY-\\MM-\\DD \\hh\\mm\\ss");
        d.Set(u"Settings", u"1105", target.toStdU16String());
        d.Set(u"Settings", u"1170", u"0");
        d.Append(u"Selection", source.toStdU16String(), u"3");
      });
      QVERIFY(doc.LoadConfiguration("1"));
      QSignalSpy ended(&frame, &CMainFrame::operationEnded);
      frame.SendCommand(CmdRunBackup);
      QVERIFY(ended.count() > 0 || ended.wait(60000));
      words.append(StoredWords(doc));
    }
    QVERIFY2(words[0].startsWith(QStringLiteral("Success")), qPrintable(words[0]));
    QCOMPARE(words[1], words[0]);
    // The box that told the user was in German.
    QVERIFY2(!prompts.asked.isEmpty() && prompts.asked.last().startsWith(QStringLiteral("Sicherung")),
             qPrintable(prompts.asked.join(QLatin1Char('|'))));
  }
};

QTEST_MAIN(TranslationsTest)
#include "translations_test.moc"
