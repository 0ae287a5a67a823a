/*
 * Builds the main view in one of two shapes, chosen once at construction. In classic mode it is a
 * layout holding the tab control. In wizard mode it is a fixed 750 by 600 surface with a header
 * picture, an information group, and Back, Next and Cancel buttons, all drawn over a cached
 * gradient background. CreatePages makes the option pages, places them either in the tabs or as
 * children of this view, and registers them with the document. The wizard's position lives in the
 * document's wizardTask, wizardIndex and wizardStep: GoTo writes them and broadcasts
 * HintWizardStep, and ShowStep, reached through OnUpdate, shows the controls for that step.
 */
#include "desktop/CStowlineView.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "desktop/CBackupView.h"
#include "desktop/CFilterView.h"
#include "desktop/COutputView.h"
#include "desktop/CQdOptionsTab.h"
#include "desktop/CQdStatic.h"
#include "desktop/CRestoreView.h"
#include "desktop/CRunView.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/CWizardView.h"
#include "desktop/Commands.h"
#include "desktop/ControlId.h"
#include "desktop/WizardStepText.h"
#include "desktop/Pictures.h"
#include "desktop/WizardTasks.h"

namespace stowline {
namespace {

// Texts on the wizard's white panel are dark, whatever the desktop's
// colours, so that a dark colour scheme leaves them readable.
void DarkTexts(QWidget* widget) {
  // Active and inactive texts become black and disabled ones grey; the placeholder colour is set
  // for every colour group at once.
  QPalette p = widget->palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) {
    p.setColor(QPalette::Active, role, Qt::black);
    p.setColor(QPalette::Inactive, role, Qt::black);
    p.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
  }
  p.setColor(QPalette::PlaceholderText, QColor(110, 110, 110));
  widget->setPalette(p);
}

// Pages in wizard mode draw on white.
void PaintWhite(QWidget* page) {
  // DarkTexts runs first so the page keeps dark text roles; autofill makes the white Window role
  // actually paint instead of leaving the parent's drawing visible.
  DarkTexts(page);
  QPalette p = page->palette();
  p.setColor(QPalette::Window, Qt::white);
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::AlternateBase, QColor(245, 245, 245));
  page->setPalette(p);
  page->setAutoFillBackground(true);
}

QPixmap HeaderPicture() {
  const qreal scale = Pictures::Scale();
  // Logical size 420 by 80, the same size header_ gets in PlaceWizardControls; the pixel size
  // follows Pictures::Scale so the picture stays sharp on scaled screens.
  QPixmap picture(QSize(420, 80) * scale);
  picture.setDevicePixelRatio(scale);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const QIcon icon = Pictures::ProgramIcon();
  // A missing icon leaves its 64 by 64 square empty; the texts keep their places to the right of
  // it.
  if (!icon.isNull()) icon.paint(&painter, QRect(0, 8, 64, 64));
  QFont title = painter.font();
  title.setPointSize(24);
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(Qt::white);
  painter.drawText(QRect(76, 4, 340, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Stowline"));
  QFont subtitle = painter.font();
  subtitle.setPointSize(10);
  subtitle.setBold(false);
  painter.setFont(subtitle);
  painter.setPen(QColor(200, 220, 205));
  painter.drawText(QRect(78, 46, 340, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QCoreApplication::translate("stowline::CStowlineView", "Backups of your folders, kept safe"));
  return picture;
}

}  // namespace

CStowlineView::CStowlineView(CStowlineDoc* document, QWidget* parent)
    : CSLFormView(document, 108, parent), tabs_(new CQdOptionsTab(this)) {
  // Classic mode needs only the tab control filling the view with a 3-pixel margin; no wizard
  // control is created, so those pointers stay null.
  if (!IsWizardMode()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(tabs_);
    return;
  }
  tabs_->hide();
  setFixedSize(kWidth, kHeight);
  BuildWizardControls();
}

void CStowlineView::BuildWizardControls() {
  header_ = new QLabel(this);
  SetControlId(header_, 1138);
  header_->setPixmap(HeaderPicture());
  header_->setAttribute(Qt::WA_TranslucentBackground);
  header_->setAccessibleName(QStringLiteral("Stowline"));
  information_ = new QGroupBox(tr("Information"), this);
  SetControlId(information_, 1164);
  PaintWhite(information_);
  explanation_ = new CQdStatic(QString(), 1163, this);
  explanation_->setWordWrap(true);
  explanation_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The longest explanations take three lines; they fit the group one point smaller.
  QFont small = explanation_->font();
  small.setPointSizeF(small.pointSizeF() - 1);
  explanation_->setFont(small);
  DarkTexts(explanation_);  // it lies on the white panel
  cancel_ = new QPushButton(tr("&Cancel"), this);
  SetControlId(cancel_, 1191);
  back_ = new QPushButton(tr("<< &Back"), this);
  SetControlId(back_, 1136);
  next_ = new QPushButton(tr("&Next >>"), this);
  SetControlId(next_, 1137);
  next_->setDefault(true);
  next_->setAutoDefault(true);
  connect(next_, &QPushButton::clicked, this, &CStowlineView::Next);
  connect(back_, &QPushButton::clicked, this, &CStowlineView::Back);
  connect(cancel_, &QPushButton::clicked, this, &CStowlineView::Cancel);
  // Everything but the header starts hidden with Next disabled; ShowStep reveals them for any step
  // other than home.
  for (QWidget* w : std::initializer_list<QWidget*>{information_, explanation_, cancel_, back_, next_}) w->hide();
  next_->setEnabled(false);
}

void CStowlineView::CreatePages(CSLFormView* tree) {
  CStowlineDoc* doc = GetDocument();
  // In classic mode the pages start without a parent and are placed by tabs_->AddPage.
  QWidget* host = IsWizardMode() ? static_cast<QWidget*>(this) : nullptr;
  options_ = new COutputView(doc, host);
  filters_ = new CFilterView(doc, host);
  manager_ = new CBackupView(doc, host);
  restore_ = new CRestoreView(doc, host);
  std::vector<CSLFormView*> pages{options_, filters_, manager_, restore_};
  if (!IsWizardMode()) {
    tabs_->AddPage(options_, tr("Backup options"), kOptions);
    tabs_->AddPage(filters_, tr("Filter options"), kFilters);
    tabs_->AddPage(manager_, tr("Backup manager"), kManager);
    tabs_->AddPage(restore_, tr("Restore"), kRestore);
  } else {
    home_ = new CWizardView(doc, this);
    tree_ = tree;
    tree_->setParent(this);
    run_ = new CRunView(doc, this);
    pages.push_back(home_);
    pages.push_back(run_);
    wizardPages_ = {options_, filters_, manager_, restore_, home_, tree_, run_};
    // Each wizard page is painted white to sit on the panel, and only the home page starts
    // visible.
    for (CSLFormView* page : wizardPages_) {
      PaintWhite(page);
      page->setVisible(page == home_);
    }
    PlaceWizardControls();
  }
  // The source tree was registered by the frame before this view, in both
  // modes, so that a configuration's keys come in one order.
  for (CSLFormView* page : pages) doc->AddView(page);
}

void CStowlineView::ShowPage(Page page) {
  // Only classic mode switches tabs, so in wizard mode HintAskName and HintShowManager change
  // nothing in this view.
  if (!IsWizardMode()) tabs_->setCurrentIndex(page);
}

QString CStowlineView::Explanation() const { return explanation_ ? explanation_->text() : QString(); }

void CStowlineView::OnUpdate(ViewHint hint, const HintArgument& argument) {
  CSLFormView::OnUpdate(hint, argument);
  switch (hint) {
    case HintAskName:
    case HintShowManager:
      ShowPage(kManager);
      break;
    case HintWizardStep:
      if (IsWizardMode()) ShowStep();
      break;
    case HintWizardAdvance:
      if (IsWizardMode()) Advance();
      break;
    default:
      break;
  }
}

// --- the wizard ---

void CStowlineView::Next() {
  // Two broadcasts. HintCollect lets each page check its values and clear saveAllowed to refuse,
  // and the document stops at the first refusal. HintWizardNext then runs the step, where a page
  // may clear advance to start an operation that finishes later.
  CStowlineDoc* doc = GetDocument();
  doc->saveAllowed = true;
  HintArgument collect;
  collect.document = doc;
  doc->UpdateAllViews(HintCollect, collect);
  if (!doc->saveAllowed) return;
  doc->advance = true;
  doc->UpdateAllViews(HintWizardNext);
  if (!doc->saveAllowed) return;  // the step's action was refused and said why
  if (doc->advance) {
    Advance();
    return;
  }
  // An operation runs: the frame advances when it ends.
  next_->setEnabled(false);
  back_->setEnabled(false);
}

// Back from index 1 asks for 0, which GoTo turns into the home step.
void CStowlineView::Back() { GoTo(GetDocument()->wizardIndex - 1); }

void CStowlineView::Cancel() {
  CStowlineDoc* doc = GetDocument();
  // advance is false only while an operation started by Next runs, so only then is the frame told
  // to cancel; resetting it lets the next Next begin normally.
  if (!doc->advance) doc->SendCommand(CmdCancel);
  doc->advance = true;
  GoTo(0);
}

void CStowlineView::Advance() {
  // Undoes the disabling Next does while an operation runs; the frame also reaches this through
  // HintWizardAdvance when the operation ends.
  next_->setEnabled(true);
  back_->setEnabled(true);
  GoTo(GetDocument()->wizardIndex + 1);
}

void CStowlineView::GoTo(int index) {
  CStowlineDoc* doc = GetDocument();
  const std::vector<int>& steps = TaskSteps(doc->wizardTask);
  // Any index outside 1 to size-1 falls back to the first entry. With four steps, Advance from
  // index 3 asks for 4 and lands on 0, as does Back from 0 asking for -1.
  if (index <= 0 || index >= int(steps.size())) index = 0;
  doc->wizardIndex = index;
  doc->wizardStep = steps[size_t(index)];
  // A home step anywhere in the sequence resets the index, so the next Advance starts at 1 again.
  if (doc->wizardStep == StepHome) doc->wizardIndex = 0;
  // The broadcast reaches every registered view, this one through OnUpdate and ShowStep.
  doc->UpdateAllViews(HintWizardStep);
}

void CStowlineView::ShowStep() {
  CStowlineDoc* doc = GetDocument();
  // The home step shows only the header and the home page: no buttons, no explanation, no group.
  const bool home = doc->wizardStep == StepHome;
  for (QWidget* w : std::initializer_list<QWidget*>{next_, back_}) {
    w->setVisible(!home);
    w->setEnabled(!home);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{cancel_, explanation_, information_}) w->setVisible(!home);
  explanation_->setText(home ? QString()
                             : WizardStepText(doc->wizardStep, doc->wizardTask, doc->restoreFromArchive));
  if (!home) next_->setFocus(Qt::OtherFocusReason);
  update();
}

// --- wizard geometry and drawing ---

void CStowlineView::PlaceWizardControls() {
  const int w = width(), h = height();
  const int line = fontMetrics().height();
  // The group's frame starts half a line below its top: the text sits clear of it.
  information_->setGeometry(40, 110, w - 60, 60);
  // With a 15-pixel line the explanation starts at 129 and is 36 high, inside the 60-high group
  // that ends at 170, where the other pages begin.
  explanation_->setGeometry(50, 110 + line + 4, w - 80, 40 - 4);
  header_->setGeometry(40, 10, 420, 80);
  // All three buttons share Next's preferred size, made at least 90 wide.
  const QSize button = next_->sizeHint().expandedTo(QSize(90, 0));
  // The row sits inside the panel, below the pages.
  const int y = h - 30 - button.height();
  // Right-aligned from Next with 10-pixel gaps: at 750 wide with 90-pixel buttons, Next sits at
  // 630, Back at 530 and Cancel at 430.
  next_->setGeometry(w - 20 - button.width() - 10, y, button.width(), button.height());
  back_->setGeometry(next_->x() - 10 - button.width(), y, button.width(), button.height());
  cancel_->setGeometry(back_->x() - 10 - button.width(), y, button.width(), button.height());
  // The home page reaches higher and lower than the others.
  for (CSLFormView* page : wizardPages_) {
    const bool homePage = page == home_;
    const int top = homePage ? 110 : 170;
    const int bottom = homePage ? h - 30 : h - 65;
    // A QRect from two points includes both corners, so the -1s give a width of w-60 (690 at 750
    // wide). Home spans y 110 to 569, the others 170 to 534.
    page->setGeometry(QRect(QPoint(40, top), QPoint(w - 20 - 1, bottom - 1)));
  }
}

void CStowlineView::resizeEvent(QResizeEvent* event) {
  CSLFormView::resizeEvent(event);
  if (!IsWizardMode()) return;
  // The cached background follows the new size, and the controls are placed again from the new
  // width and height.
  background_ = DrawBackground(size());
  PlaceWizardControls();
}

QImage CStowlineView::DrawBackground(QSize size) const {
  // Drawn one pixel larger on every side, as the panel's outline may reach there.
  const qreal scale = devicePixelRatioF();
  QImage image((size + QSize(2, 2)) * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Shifted one pixel so client (0,0) lands at image (1,1); paintEvent draws the image at (-1,-1)
  // to undo it.
  painter.translate(1, 1);
  const QRectF client(0, 0, size.width(), size.height());
  QLinearGradient gradient(client.bottomLeft(), client.topRight());
  gradient.setColorAt(0, QColor(21, 20, 18));
  gradient.setColorAt(1, Qt::black);
  painter.fillRect(image.rect().translated(-1, -1), gradient);
  // The white panel spans x 30 to w-10 and y 100 to h-20 (30 to 740 and 100 to 580 at the fixed
  // size), enclosing the group, the pages and the buttons.
  const QRectF panel = client.adjusted(30, 100, -10, -20);
  QPainterPath rounded;
  rounded.addRoundedRect(panel, 25, 25);
  painter.fillPath(rounded, Qt::white);
  // A wide faint outline, then a thin darker one over its middle, both half transparent.
  painter.setPen(QPen(QColor(100, 100, 100, 128), 3));
  painter.drawPath(rounded);
  painter.setPen(QPen(QColor(50, 50, 50, 128), 1));
  painter.drawPath(rounded);
  return image;
}

void CStowlineView::paintEvent(QPaintEvent* event) {
  if (!IsWizardMode()) {
    CSLFormView::paintEvent(event);
    return;
  }
  QPainter painter(this);
  // resizeEvent only catches size changes; this also rebuilds the cache when the pixel ratio
  // changes, for example after a move to another screen, or when nothing has been drawn yet.
  if (background_.deviceIndependentSize() != QSizeF(size() + QSize(2, 2)) ||
      background_.devicePixelRatio() != devicePixelRatioF())
    background_ = DrawBackground(size());
  painter.drawImage(QPoint(-1, -1), background_);
}

}  // namespace stowline
