// The icons built into the program are the launcher icons that packaging/
// installs, pixel for pixel: the window and task-bar icon and the launcher's
// are one picture.
#include <AppResources.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(AppIcons, AreTheInstalledIconsPixelForPixel)
{
	const app_resources& resources = clipfen_resources();
	struct Row {
		const char* png;
		int side;
		const uint8* table;
	};
	const Row rows[] = {{"clipfen-32.png", B_LARGE_ICON_SIZE, resources.large_icon.data()},
	    {"clipfen-16.png", B_MINI_ICON_SIZE, resources.mini_icon.data()}};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.png);
		const QImage png(QStringLiteral(CLIPFEN_ICONS_DIR "/") + QString::fromLatin1(row.png));
		ASSERT_FALSE(png.isNull());
		ASSERT_EQ(png.width(), row.side);
		ASSERT_EQ(png.height(), row.side);
		int differing = 0;
		for (int y = 0; y < row.side; y++) {
			for (int x = 0; x < row.side; x++) {
				const QColor expected = png.pixelColor(x, y);
				const uint8* pixel = row.table + ptrdiff_t(y * row.side + x) * 4;
				const QColor built(pixel[0], pixel[1], pixel[2], pixel[3]);
				if (built != expected && differing++ < 5) {
					ADD_FAILURE() << "pixel " << x << "," << y << ": built "
					              << built.name(QColor::HexArgb).toStdString() << ", installed "
					              << expected.name(QColor::HexArgb).toStdString();
				}
			}
		}
		EXPECT_EQ(differing, 0);
	}
}

} // namespace
