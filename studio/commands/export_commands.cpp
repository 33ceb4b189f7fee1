/*
 * Runs Export as: it asks for a path, picks the format from the file name's extension and asks for
 * that format's options in a dialog built on the spot. ExportTo then lists what the format will
 * lose and asks whether to go on, and writes the file with a progress dialog whose Cancel ends the
 * export. The check result goes to the status bar as the worst PSNR, or as "equal" when it is
 * infinite.
 */
#include "export_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QProgressDialog>
#include <QSpinBox>

#include "message_boxes.h"
#include "studio_session.h"

TExportCommands::TExportCommands(const TCommandContext& context) : TCommandFamily(context) {
  setObjectName("ExportCommands");
  OnCommand("ExportAsAction", [this] { ExportAsActionExecute(); });
}

bool AskExportOptions(QWidget* parent, TExportFormat format, TExportOptions& options) {
  QDialog dialog(parent);
  dialog.setObjectName("ExportOptionsForm");
  dialog.setWindowTitle(QString("Export as %1").arg(ExportFormatName(format)));
  auto* layout = new QFormLayout(&dialog);
  auto* lossless = new QCheckBox("Lossless");
  lossless->setObjectName("LosslessCheck");
  lossless->setChecked(options.Lossless);
  auto* quality = new QSpinBox;
  quality->setObjectName("QualityEdit");
  quality->setRange(0, 100);
  quality->setValue(options.Quality);
  auto* loop = new QSpinBox;
  loop->setObjectName("LoopEdit");
  // -1 is the lowest value and shows as "As the GIF" through the special value text; 0 means play
  // for ever.
  loop->setRange(-1, 65535);
  loop->setSpecialValueText("As the GIF");
  loop->setValue(options.Loop);
  loop->setSuffix(" times (0 for ever)");
  // Rows depend on the format: WebP gets all three, APNG only Play, and MP4 and WebM only Quality.
  if (format == TExportFormat::WebP) layout->addRow("", lossless);
  if (format != TExportFormat::APNG) layout->addRow("Quality", quality);
  if (format == TExportFormat::WebP || format == TExportFormat::APNG) layout->addRow("Play", loop);
  QObject::connect(lossless, &QCheckBox::toggled, quality, [quality](bool on) { quality->setEnabled(!on); });
  // toggled fires only on a change, so the starting state is set here by hand; only WebP with
  // Lossless already on starts with Quality greyed.
  quality->setEnabled(format != TExportFormat::WebP || !options.Lossless);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Widgets that were not shown still hold the values they were given, so options the format does
  // not use come back unchanged.
  options.Lossless = lossless->isChecked();
  options.Quality = quality->value();
  options.Loop = loop->value();
  return true;
}

void TExportCommands::ExportAsActionExecute() {
  TStudioSession& session = Session();
  if (!session.Document) return;
  session.SetPlaying(false);
  const QFileInfo current(session.CurrentFileName);
  // An unsaved document suggests "animation.webp"; otherwise the current name with .webp in its
  // own folder, so /a/b/walk.cycle.gif suggests /a/b/walk.cycle.webp.
  const QString suggested = current.fileName().isEmpty() ? QString("animation.webp")
                                                         : current.dir().filePath(current.completeBaseName() + ".webp");
  const QString path = QFileDialog::getSaveFileName(
      DialogParent(), "Export as", suggested,
      "Animated WebP (*.webp);;Animated PNG (*.png *.apng);;MP4 video (*.mp4);;WebM video (*.webm)");
  if (path.isEmpty()) return;
  // The name goes to the export code in the local 8-bit file name encoding, the same bytes the
  // file system uses.
  const std::optional<TExportFormat> format = ExportFormatForName(QFile::encodeName(path).toStdString());
  if (!format) {
    ShowError(DialogParent(), "Export as takes .webp, .png, .apng, .mp4 or .webm names");
    return;
  }
  TExportOptions options;
  if (!AskExportOptions(DialogParent(), *format, options)) return;
  ExportTo(path, options);
}

bool TExportCommands::ExportTo(const QString& path, const TExportOptions& options, bool askAboutLosses) {
  TStudioSession& session = Session();
  const std::string file = QFile::encodeName(path).toStdString();
  // Dereferenced unchecked: the path's extension must be one ExportFormatForName accepts, as
  // ExportAsActionExecute has already made sure.
  const TExportFormat format = *ExportFormatForName(file);
  const std::vector<std::string> losses = ExportLosses(*session.Document, format, options);
  if (askAboutLosses && !losses.empty()) {
    QString text;
    for (const std::string& loss : losses) text += QString::fromStdString(loss) + ".\n";
    if (!AskWarning(DialogParent(), text + "\nExport all the same?")) return false;
  }
  QProgressDialog progress("Exporting...", "Cancel", 0, 100, DialogParent());
  progress.setObjectName("ExportProgress");
  // Window-modal blocks only the parent window, and a minimum duration of 0 shows the dialog at
  // once rather than after a delay.
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  TVideoProgress steps;
  // Percent is done×100/total, with total clamped to at least 1 so a zero total gives 0; 30 of 120
  // gives 25.
  steps.Progress = [&](int64_t done, int64_t total) { progress.setValue(int(done * 100 / std::max<int64_t>(total, 1))); };
  steps.Cancelled = [&] {
    // The export runs on this thread, so events are processed at each check or the Cancel click
    // would never be seen.
    QApplication::processEvents();
    return progress.wasCanceled();
  };
  try {
    const TExportCheck check = ExportAnimation(*session.Document, file, format, options, steps);
    // An infinite worst PSNR means the file read back exactly as written; otherwise the value is
    // shown with one decimal, such as "42.7 dB".
    session.SetStatusText(0, std::isinf(check.WorstPsnr)
                                 ? QString("Exported %1: checked, equal").arg(QFileInfo(path).fileName())
                                 : QString("Exported %1: checked, %2 dB").arg(QFileInfo(path).fileName())
                                       .arg(check.WorstPsnr, 0, 'f', 1));
  } catch (const EVideoCancelled&) {
    // Cancelling returns false and leaves the status text unchanged; no other exception is caught
    // here.
    return false;
  }
  return true;
}
