/*
 * Shows the installer's wizard window and runs an install or an uninstall from it. The constructor
 * builds the header, a stack of three pages (a welcome memo, a folder box and two progress bars)
 * and the button row. The first show centres the window and calls FormShow, which shows the
 * welcome page and may schedule RunUninstall. Next and Back move between the first two pages, and
 * Next on the folder page calls RunInstall, which checks the folder, hides the buttons and runs a
 * TInstallJob. The working_ flag, set during both runs, decides in closeEvent whether closing is
 * refused, asked about or let through.
 */
#include "install_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "install_error.h"
#include "install_texts.h"
#include "safe_files.h"
#include "message_boxes.h"

namespace {
// Every InstallText value is read byte by byte as Latin-1, so those texts must stay within that
// character set to show correctly.
QString Text(const char* text) { return QString::fromLatin1(text); }

QFrame* Rule(QWidget* parent) {
  auto* rule = new QFrame(parent);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  return rule;
}

// A strip of film with three frames of a bouncing ball: the header's picture.
QPixmap HeaderPicture() {
  // On a 44-pixel transparent square this draws a dark rounded strip with six white holes along
  // both its top and bottom edges, then three frames 12 pixels apart whose balls sit at heights
  // 24, 17 and 24 to show a bounce.
  QPixmap picture(44, 44);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(40, 40, 48));
  painter.drawRoundedRect(QRectF(2, 6, 40, 32), 3, 3);
  painter.setBrush(Qt::white);
  for (int x = 5; x < 40; x += 6) {
    painter.drawRect(QRectF(x, 8, 3, 3));
    painter.drawRect(QRectF(x, 33, 3, 3));
  }
  const QColor sky(120, 180, 240);
  const int ballY[] = {24, 17, 24};
  for (int i = 0; i < 3; ++i) {
    const QRectF frame(5 + i * 12, 13, 10, 18);
    painter.setBrush(sky);
    painter.drawRect(frame);
    painter.setBrush(QColor(240, 120, 40));
    painter.drawEllipse(QPointF(frame.center().x(), ballY[i]), 3.2, 3.2);
  }
  return picture;
}
}  // namespace

TInstallSetup TInstallForm::ProgramSetup(const QStringList& arguments) {
  TInstallSetup setup;
  setup.installerFile = QCoreApplication::applicationFilePath();
  // Beside the installer, wherever it was started from.
  setup.archiveFile = QCoreApplication::applicationDirPath() + QLatin1Char('/') + Text(InstallText::ArchiveName);
  // The first argument is the program's own name and is dropped; with no arguments at all, mid(1)
  // gives an empty list.
  setup.arguments = arguments.mid(1);
  setup.places = TInstallPlaces::User();
  // A detached process keeps running after the installer closes, which RunInstall does right after
  // starting the program.
  setup.startProgram = [](const QString& program, const QString& folder) {
    return QProcess::startDetached(program, {}, folder);
  };
  return setup;
}

TInstallForm::TInstallForm(TInstallSetup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)) {
  setObjectName(QStringLiteral("InstallForm"));
  setWindowTitle(Text(InstallText::FormCaption));
  setFixedSize(InstallText::ClientWidth, InstallText::ClientHeight);

  auto* layout = new QVBoxLayout(this);
  // The top and side margins are zero so the white header reaches the window's edges; only the
  // button row keeps 8 pixels below it.
  layout->setContentsMargins(0, 0, 0, 8);
  layout->setSpacing(0);

  // The white header band: title, step caption, picture on the right.
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("Header"));
  header->setFixedHeight(InstallText::HeaderHeight);
  // Auto-fill paints the palette's Window colour behind the header, which is what turns the band
  // white.
  header->setAutoFillBackground(true);
  QPalette white = header->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  header->setPalette(white);
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(16, 6, 10, 6);
  auto* headerText = new QVBoxLayout;
  headerText->setSpacing(2);
  auto* title = new QLabel(Text(InstallText::HeaderTitle), header);
  QFont titleFont(QStringLiteral("serif"));
  titleFont.setStyleHint(QFont::Serif);
  titleFont.setBold(true);
  titleFont.setPixelSize(19);
  title->setFont(titleFont);
  // This caption is changed by FormShow, NextButtonClick, BackButtonClick and RunInstall to name
  // the current step.
  llStepInfo_ = new QLabel(header);
  llStepInfo_->setObjectName(QStringLiteral("llStepInfo"));
  llStepInfo_->setContentsMargins(12, 0, 0, 0);
  headerText->addWidget(title);
  headerText->addWidget(llStepInfo_);
  headerLayout->addLayout(headerText, 1);
  auto* picture = new QLabel(header);
  picture->setObjectName(QStringLiteral("Picture"));
  picture->setPixmap(HeaderPicture());
  headerLayout->addWidget(picture);
  layout->addWidget(header);
  layout->addWidget(Rule(this));

  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_, 1);

  panel2_ = new QWidget(pages_);
  panel2_->setObjectName(QStringLiteral("Panel2"));
  auto* welcomeLayout = new QVBoxLayout(panel2_);
  welcomeLayout->setContentsMargins(16, 14, 16, 14);
  memo_ = new QPlainTextEdit(panel2_);
  memo_->setObjectName(QStringLiteral("Memo1"));
  memo_->setReadOnly(true);
  // Keeping the scroll bar always visible stops the text from reflowing when the memo's content
  // grows past its height.
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Enter goes to the default button, not into the text.
  memo_->setFocusPolicy(Qt::NoFocus);
  QStringList lines;
  // The lines are joined with line breaks, so the empty entry in WelcomeLines gives the blank line
  // before the last sentence.
  for (const char* line : InstallText::WelcomeLines) lines << Text(line);
  memo_->setPlainText(lines.join(QLatin1Char('\n')));
  welcomeLayout->addWidget(memo_);
  pages_->addWidget(panel2_);

  panel3_ = new QWidget(pages_);
  panel3_->setObjectName(QStringLiteral("Panel3"));
  auto* folderLayout = new QVBoxLayout(panel3_);
  folderLayout->setContentsMargins(16, 24, 16, 14);
  folderLayout->addWidget(new QLabel(Text(InstallText::SelectDirectory), panel3_));
  auto* folderRow = new QHBoxLayout;
  editDir_ = new QLineEdit(panel3_);
  editDir_->setObjectName(QStringLiteral("EditDir"));
  browseDirButton_ = new QPushButton(Text(InstallText::BrowseCaption), panel3_);
  browseDirButton_->setObjectName(QStringLiteral("BrowseDirButton"));
  browseDirButton_->setToolTip(Text(InstallText::BrowseHint));
  browseDirButton_->setFixedWidth(32);
  folderRow->addWidget(editDir_, 1);
  folderRow->addWidget(browseDirButton_);
  folderLayout->addLayout(folderRow);
  folderLayout->addStretch(1);
  pages_->addWidget(panel3_);

  panel5_ = new QWidget(pages_);
  panel5_->setObjectName(QStringLiteral("Panel5"));
  auto* progressLayout = new QVBoxLayout(panel5_);
  progressLayout->setContentsMargins(16, 40, 16, 14);
  progressLayout->setSpacing(16);
  progressBar1_ = new QProgressBar(panel5_);
  progressBar1_->setObjectName(QStringLiteral("ProgressBar1"));
  progressBar2_ = new QProgressBar(panel5_);
  progressBar2_->setObjectName(QStringLiteral("ProgressBar2"));
  // Both bars run from 0 to 100 because the job reports percentages; RunInstall makes the first
  // follow the current file and the second the whole installation.
  for (QProgressBar* bar : {progressBar1_, progressBar2_}) {
    bar->setRange(0, 100);
    bar->setValue(0);
    progressLayout->addWidget(bar);
  }
  progressLayout->addStretch(1);
  pages_->addWidget(panel5_);

  layout->addWidget(Rule(this));
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(10, 8, 10, 0);
  buttons->addStretch(1);
  backButton_ = new QPushButton(Text(InstallText::BackCaption), this);
  backButton_->setObjectName(QStringLiteral("BackButton"));
  // Back starts disabled because the welcome page comes first; NextButtonClick enables it when
  // moving on.
  backButton_->setEnabled(false);
  nextButton_ = new QPushButton(Text(InstallText::NextCaption), this);
  nextButton_->setObjectName(QStringLiteral("NextButton"));
  nextButton_->setDefault(true);
  exitButton_ = new QPushButton(Text(InstallText::ExitCaption), this);
  exitButton_->setObjectName(QStringLiteral("ExitButton"));
  for (QPushButton* button : {backButton_, nextButton_, exitButton_}) buttons->addWidget(button);
  layout->addLayout(buttons);

  connect(nextButton_, &QPushButton::clicked, this, &TInstallForm::NextButtonClick);
  // A plain window has no default-button handling: Return in the folder box is Copy >>.
  connect(editDir_, &QLineEdit::returnPressed, this, [this] {
    // Return acts only on the folder page and only while Next is visible; RunInstall hides Next,
    // so Return during or after an install does nothing.
    if (pages_->currentWidget() == panel3_ && nextButton_->isVisible()) NextButtonClick();
  });
  connect(backButton_, &QPushButton::clicked, this, &TInstallForm::BackButtonClick);
  connect(browseDirButton_, &QPushButton::clicked, this, &TInstallForm::BrowseDirButtonClick);
  connect(exitButton_, &QPushButton::clicked, this, &TInstallForm::ExitButtonClick);
}

TInstallForm::~TInstallForm() = default;

void TInstallForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // showEvent comes again after every hide and show, so shown_ limits the centring and FormShow to
  // the first time.
  if (shown_) return;
  shown_ = true;
  // Subtracting the window's own centre from the centre of the screen's free area moves the
  // window's top-left corner to where the window sits centred.
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  FormShow();
}

void TInstallForm::FormShow() {
  working_ = false;
  editDir_->setText(setup_.places.DefaultFolder());
  // Only exactly "u" uninstalls; any other argument installs.
  if (!setup_.arguments.isEmpty() && setup_.arguments.first() == Text(InstallText::UninstallArgument))
    QTimer::singleShot(0, this, &TInstallForm::RunUninstall);
  // The welcome page is set even for an uninstall, because the zero-delay timer above runs
  // RunUninstall only after FormShow has returned to the event loop.
  llStepInfo_->setText(Text(InstallText::StepWelcome));
  ShowPage(panel2_);
}

void TInstallForm::ShowPage(QWidget* page) { pages_->setCurrentWidget(page); }

void TInstallForm::NextButtonClick() {
  if (pages_->currentWidget() == panel2_) {
    backButton_->setEnabled(true);
    ShowPage(panel3_);
    llStepInfo_->setText(Text(InstallText::StepSelectDirectory));
    // On the folder page Next becomes the Copy button that starts the install; BackButtonClick
    // puts the old caption back.
    nextButton_->setText(Text(InstallText::CopyCaption));
  } else if (pages_->currentWidget() == panel3_) {
    RunInstall();
  }
}

void TInstallForm::BackButtonClick() {
  // Back only acts on the folder page, since it is disabled on the welcome page and hidden on the
  // progress page.
  if (pages_->currentWidget() != panel3_) return;
  ShowPage(panel2_);
  llStepInfo_->setText(Text(InstallText::StepWelcome));
  nextButton_->setText(Text(InstallText::NextCaption));
}

void TInstallForm::BrowseDirButtonClick() {
  // No folder is chosen beforehand; the browser opens at the top of the user's own files.
  const QString folder = QFileDialog::getExistingDirectory(this, Text(InstallText::SelectDirectory), QDir::homePath(),
                                                           QFileDialog::ShowDirsOnly);
  // A cancelled dialog returns an empty string, which leaves the typed folder as it was.
  if (!folder.isEmpty()) editDir_->setText(folder);
}

void TInstallForm::ExitButtonClick() { close(); }

void TInstallForm::closeEvent(QCloseEvent* event) {
  // The progress page cannot be left; before it, leaving is asked once.
  if (pages_->currentWidget() == panel5_ && !working_) {
    // While a job runs on the progress page, working_ stays false until extraction ends, so every
    // close request in that window of time is refused.
    event->ignore();
    return;
  }
  // Before the progress page the user is asked once; once working_ is set, by extraction, by a
  // failure or by an uninstall, the window closes without a question.
  if (!working_ && !AskAttention(this, Text(InstallText::ReallyExit))) {
    event->ignore();
    return;
  }
  event->accept();
}

void TInstallForm::ShowFailure(const QString& text) {
  // The box is modal; exec returns only after the user dismisses it.
  QMessageBox box(QMessageBox::Critical, Text(InstallText::ApplicationTitle), text, QMessageBox::Ok, this);
  box.exec();
}

void TInstallForm::RunInstall() {
  // The typed folder is checked before anything is written.
  const QString folder = editDir_->text();
  // An empty result means the folder may be used; any other text is shown, and the user stays on
  // the folder page with nothing written.
  const QString problem = CheckTargetFolder(folder, setup_.places.DefaultFolder());
  if (!problem.isEmpty()) {
    ShowFailure(problem);
    return;
  }
  ShowPage(panel5_);
  // All three buttons are hidden so nothing can be clicked during the job; only a failure brings
  // Cancel back.
  nextButton_->hide();
  backButton_->hide();
  exitButton_->hide();
  llStepInfo_->setText(Text(InstallText::StepInstall));

  // Each bar gets a callback that sets its value and lets the window repaint; user input stays
  // queued during the job, so clicks cannot re-enter NextButtonClick.
  auto follow = [](QProgressBar* bar) {
    return [bar](int percent) {
      bar->setValue(percent);
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
  };
  TInstallJob job;
  job.folder = folder;
  job.installerFile = setup_.installerFile;
  job.archiveFile = setup_.archiveFile;
  job.places = setup_.places;
  job.onFilePercent = follow(progressBar1_);
  job.onTotalPercent = follow(progressBar2_);
  // From here on, working_ being true lets the window close without the exit question.
  job.onExtracted = [this] { working_ = true; };
  QString failure;
  try {
    // Run reports failure by throwing, and the text of any standard exception is kept so the
    // window can show it instead of ending.
    job.Run();
  } catch (const EInstallError& error) {
    failure = error.Text();
  } catch (const std::exception& error) {
    // what() gives bytes in the system's local encoding, so it is converted from that encoding and
    // not read as Latin-1.
    failure = QString::fromLocal8Bit(error.what());
  }
  if (!failure.isEmpty()) {
    // The installation stops here; the window can still be closed.
    working_ = true;
    ShowFailure(failure);
    exitButton_->show();
    exitButton_->setDefault(true);
    exitButton_->setFocus();
    return;
  }
  // The program starts only if the user agrees and a starter was given; for a folder of
  // "/home/a/App/", the cleaned path is "/home/a/App" and the program is that path followed by a
  // slash and ProgramFile, run in "/home/a/App".
  if (AskAttention(this, Text(InstallText::RunQuestion)) && setup_.startProgram) {
    const QString target = QDir::cleanPath(folder);
    setup_.startProgram(target + QLatin1Char('/') + Text(InstallText::ProgramFile), target);
  }
  // Closing here asks no question if onExtracted has set working_.
  close();
}

void TInstallForm::RunUninstall() {
  // Set first so that every close below goes through without the exit question.
  working_ = true;
  if (!AskAttention(this, Text(InstallText::ReallyRemove))) {
    close();
    return;
  }
  // The installed files are removed from the folder the running installer sits in, not from any
  // typed folder.
  const QString folder = QFileInfo(setup_.installerFile).absolutePath();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  const TUninstallReport report = RemoveInstalledFiles(folder);
  // The menu folder and the uninstall entry are removed only when the install list could be read;
  // otherwise listError is shown after the completion notice.
  if (report.listError.isEmpty()) {
    RemoveMenuFolder(setup_.places);
    RemoveUninstallEntry(setup_.places);
  }
  QApplication::restoreOverrideCursor();
  if (!report.skipped.isEmpty()) {
    QStringList shown;
    // Each skipped line is passed through PrintableName before it is listed in the warning.
    for (const QString& line : report.skipped) shown << PrintableName(line);
    ShowWarning(this, Text(InstallText::SkippedLines).arg(folder) + QLatin1Char('\n') + shown.join(QLatin1Char('\n')));
  }
  ShowInformation(this, Text(InstallText::UninstallDone), Text(InstallText::UninstallDoneTitle));
  // The completion notice comes first even when the list could not be read, and the failure
  // follows it.
  if (!report.listError.isEmpty()) ShowFailure(report.listError);
  close();
}
