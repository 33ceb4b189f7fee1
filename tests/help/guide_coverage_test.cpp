// The user's guide names every command of the main window's menus, so a command added
// to a menu without a word in the guide fails here.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>

#include "studio_actions.h"

namespace {
// The guide as a reader sees it: no tags, entities decoded, spaces collapsed.
QString GuideText() {
  QFile file(QStringLiteral(REELCRAFT_GUIDE));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(file.readAll());
  text.remove(QRegularExpression(QStringLiteral("<style.*</style>"), QRegularExpression::DotMatchesEverythingOption));
  text.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
  const std::pair<const char*, const char*> entities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "}, {"&rsaquo;", ">"}, {"&quot;", "\""}};
  for (const auto& [entity, character] : entities) text.replace(QLatin1String(entity), QLatin1String(character));
  return text.simplified();
}

// A caption as the guide writes it: no accelerator marks, no padding.
QString Plain(const char* caption) { return QString::fromUtf8(caption).remove('&').simplified(); }

const TCommandInfo* Command(const QString& name) {
  for (const TCommandInfo& info : StudioCommands())
    if (name == QLatin1String(info.Name)) return &info;
  return nullptr;
}
}  // namespace

TEST(GuideCoverage, EveryMenuAndItsCommandsAreNamed) {
  const QString guide = GuideText();
  ASSERT_FALSE(guide.isEmpty()) << REELCRAFT_GUIDE;
  std::vector<TBarInfo> menus = StudioMenus();
  for (const TBarInfo& sub : StudioSubMenus()) menus.push_back(sub);
  QStringList unnamed;
  for (const TBarInfo& menu : menus) {
    if (!guide.contains(Plain(menu.Caption), Qt::CaseInsensitive)) unnamed << Plain(menu.Caption) + " menu";
    for (const QString& item : menu.Items) {
      const TCommandInfo* info = Command(item);
      if (!info) continue;  // separators, the recent files, commands left out
      const QString caption = Plain(info->Caption);
      if (!guide.contains(caption, Qt::CaseInsensitive)) unnamed << Plain(menu.Caption) + " > " + caption;
    }
  }
  EXPECT_TRUE(unnamed.isEmpty()) << "not in the guide: " << unnamed.join(", ").toStdString();
}

TEST(GuideCoverage, EveryPictureTheGuideShowsExists) {
  QFile file(QStringLiteral(REELCRAFT_GUIDE));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(file.readAll());
  const QString folder = QStringLiteral(REELCRAFT_GUIDE).section('/', 0, -2);
  QRegularExpression image(QStringLiteral("<img[^>]*src=\"([^\"]+)\""));
  int count = 0;
  for (auto match = image.globalMatch(html); match.hasNext(); ++count) {
    const QString source = match.next().captured(1);
    EXPECT_TRUE(QFile::exists(folder + '/' + source)) << source.toStdString();
  }
  EXPECT_GT(count, 0);
}
