/*
 * Exercises SaveService against real folders: the numbered names and formats of ordinary saves,
 * the save dialog, and the temporary files made for drags. The services under test mostly read
 * their settings through a callback into the fixture, so a test changes a field and the next save
 * sees it. Written files are decoded again by content, with libheif for HEIC and QImageReader for
 * the rest, and their format, size and resolution compared. The drag tests also redirect
 * environment variables of the whole process, which they put back afterwards.
 */
#include "Output/SaveService.h"

#include "Output/ImageEncoder.h"
#include "Platform/KeyValueStore.h"
#include "Settings/SettingsStore.h"
#include "Support/ExifResolution.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <libheif/heif.h>

#include <gtest/gtest.h>

namespace {

// The fixed seed gives the same pixels on every run, so encoded bytes can be compared between
// saves. The noise gives the lossy encoders detail to discard, which makes quality show in the
// file size. At 48 by 32 the red channel peaks at 47 * 4 + 39 = 227; from a width of 56 on it can
// pass 255, where qRgb keeps only the low eight bits.
QImage noisy(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x * 4 + int(rng.bounded(40)), y * 4, int(rng.bounded(256)));
    }
    return image;
}

// A file that cannot be opened reads as empty, just like a file without contents.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// It returns void because ASSERT_TRUE needs that. A failure leaves only this helper, and the
// calling test goes on. The text is flushed when the QFile is destroyed on return.
void writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// What a written file decodes to, whatever its format.
struct Decoded {
    QByteArray format; // "png", "jpeg" or "heic"; empty when unreadable
    QSize size;
    double dpi = 0;
};

// The format is set only once the pixels have decoded, so a file with a good header and broken
// image data still counts as unreadable. The resolution comes from the Exif block and stays 0
// without one. The handle is released before the context it came from, on every path that obtained
// it.
Decoded decodeHeic(const QString& path) {
    Decoded d;
    heif_context* ctx = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    if (heif_context_read_from_file(ctx, QFile::encodeName(path).constData(), nullptr).code ==
            heif_error_Ok &&
        heif_context_get_primary_image_handle(ctx, &handle).code == heif_error_Ok) {
        heif_image* img = nullptr;
        if (heif_decode_image(handle, &img, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code ==
            heif_error_Ok) {
            d.format = "heic";
            d.size = QSize(heif_image_get_width(img, heif_channel_interleaved),
                           heif_image_get_height(img, heif_channel_interleaved));
            heif_image_release(img);
        }
        heif_item_id id = 0;
        // There is room for one block ID, so the call returns 1 when an Exif block exists and 0
        // when none does.
        if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) == 1) {
            QByteArray exif(qsizetype(heif_image_handle_get_metadata_size(handle, id)), '\0');
            if (heif_image_handle_get_metadata(handle, id, exif.data()).code == heif_error_Ok)
                d.dpi = ExifResolution::dotsPerInch(exif).value_or(0);
        }
        heif_image_handle_release(handle);
    }
    heif_context_free(ctx);
    return d;
}

// HEIC files carry "ftyp" at bytes 4 to 7, after a four-byte box size, and that decides the route
// whatever the file is called.
Decoded decode(const QString& path) {
    if (readAll(path).mid(4, 8).startsWith("ftyp"))
        return decodeHeic(path);
    QImageReader reader(path);
    // Without this the extension would guide the reader, and a JPEG written to chosen.png could
    // not be told reliably from a PNG.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    // Qt stores whole dots per metre, so 72 dpi becomes 2835 and reads back as 72.009. The tests
    // therefore compare with a tolerance of 0.05.
    return {format, image.size(), image.dotsPerMeterX() * 0.0254};
}

// Each test gets a fresh temporary folder and the plain name "Shot", so the expected file names do
// not depend on the clock or on other tests.
class SaveServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        settings.saveFolderPath = dir.path();
        settings.filenameTemplate = QStringLiteral("Shot");
    }

    QString at(const QString& name) const { return QDir(dir.path()).absoluteFilePath(name); }

    QTemporaryDir dir;
    SaveSettings settings;
    // The callback returns the fixture's settings as they are at the time of the call, so
    // assigning to a field is enough to affect the next save.
    SaveService service{[this] { return settings; }};
    CapturedImage image{noisy({48, 32}), 2};
};

TEST_F(SaveServiceTest, NumbersNamesThatAreTakenAndNeverWritesThroughThem) {
    // A file, a folder and a dangling link already hold the first names.
    writeText(at("Shot.png"), "mine");
    ASSERT_TRUE(QDir(dir.path()).mkdir("Shot 2.png"));
    // The link's target does not exist, so a check that follows links would take "Shot 3.png" for
    // free and the save would create elsewhere.png through it.
    const QString target = at("elsewhere.png");
    ASSERT_TRUE(QFile::link(target, at("Shot 3.png")));

    // The first save takes "Shot 4.png", which makes that name occupied for the second.
    for (const char* expected : {"Shot 4.png", "Shot 5.png"}) {
        const SaveResult saved = service.saveToDefaultFolder(image);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved.path(), at(expected));
        EXPECT_EQ(decode(saved.path()).format, "png");
    }
    EXPECT_EQ(readAll(at("Shot.png")), "mine");
    EXPECT_TRUE(QFileInfo(at("Shot 2.png")).isDir());
    EXPECT_FALSE(QFileInfo::exists(target));

    // In an empty folder the plain name comes first, then " 2", " 3".
    settings.saveFolderPath = at("fresh/nested");
    // Neither "fresh" nor "nested" exists yet, so the first save also has to create both levels.
    for (const char* expected : {"Shot.png", "Shot 2.png", "Shot 3.png"})
        EXPECT_EQ(service.saveToDefaultFolder(image).path(), at(QStringLiteral("fresh/nested/") + expected));
}

TEST_F(SaveServiceTest, WritesEachFormatWithItsExtensionAndResolution) {
    struct Case {
        ImageFormat format;
        double scale;
        bool alpha;
        const char* extension;
    };
    const Case cases[] = {
        {ImageFormat::png, 1, false, "png"},  {ImageFormat::png, 2, true, "png"},
        {ImageFormat::jpeg, 2, false, "jpg"}, {ImageFormat::heic, 1, false, "heic"},
        {ImageFormat::heic, 2, true, "heic"},
    };
    for (const Case& c : cases) {
        settings.imageFormat = c.format;
        // The converted image has an alpha channel that is opaque throughout, so the encoders get
        // a different pixel format with the same colours.
        const QImage pixels = c.alpha ? image.image.convertToFormat(QImage::Format_ARGB32) : image.image;
        const SaveResult saved = service.saveToDefaultFolder({pixels, c.scale});
        ASSERT_TRUE(saved) << c.extension;
        EXPECT_EQ(QFileInfo(saved.path()).suffix(), c.extension);
        const Decoded d = decode(saved.path());
        // The format's own name is compared here, which differs from the extension for JPEG:
        // "jpeg" in a file ending in "jpg".
        EXPECT_EQ(d.format, ImageFormats::toString(c.format).toLatin1());
        EXPECT_EQ(d.size, QSize(48, 32)) << c.extension;
        EXPECT_NEAR(d.dpi, 72 * c.scale, 0.05) << c.extension << " at scale " << c.scale;
    }
}

TEST_F(SaveServiceTest, QualityReachesLossyEncodersOnly) {
    // Every call saves under a new numbered name, so no result is read from an earlier file.
    const auto bytesAt = [&](ImageFormat format, double quality) {
        settings.imageFormat = format;
        settings.jpegQuality = quality;
        return readAll(service.saveToDefaultFolder(image).path());
    };
    // The JPEG is exactly what the encoder makes at that quality.
    QByteArray reference;
    QBuffer buffer(&reference);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(30);
    // The resolution is part of the encoded header, so the reference needs it too before the bytes
    // can match. The setting 0.3 corresponds to quality 30 of the writer.
    ASSERT_TRUE(writer.write(ImageEncoder::withResolution(image.image, image.scale)));
    EXPECT_EQ(bytesAt(ImageFormat::jpeg, 0.3), reference);
    EXPECT_LT(bytesAt(ImageFormat::heic, 0.1).size(), bytesAt(ImageFormat::heic, 0.9).size());
    EXPECT_EQ(bytesAt(ImageFormat::png, 0.1), bytesAt(ImageFormat::png, 0.9));
    // Out-of-range qualities are clamped rather than refused.
    EXPECT_EQ(bytesAt(ImageFormat::jpeg, 7), bytesAt(ImageFormat::jpeg, 1));
    // Clamping to the range 0 to 1 means 7 gives the same bytes as 1, and -1 the same as 0.
    EXPECT_EQ(bytesAt(ImageFormat::jpeg, -1), bytesAt(ImageFormat::jpeg, 0));
}

// An absent, empty or relative path falls back to the desktop. The tilde is not expanded, so
// "~/Shots" counts as relative. An absolute path is only tidied: "/srv/./shots/" loses its dot
// segment and its trailing slash.
TEST_F(SaveServiceTest, DefaultFolderIgnoresPathsThatAreNotAbsolute) {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const struct {
        std::optional<QString> stored;
        QString expected;
    } cases[] = {
        {std::nullopt, desktop},
        {QString(), desktop},
        {QStringLiteral("Pictures/Shots"), desktop},
        {QStringLiteral("~/Shots"), desktop},
        {QStringLiteral("/srv/./shots/"), QStringLiteral("/srv/shots")},
    };
    for (const auto& c : cases) {
        settings.saveFolderPath = c.stored;
        EXPECT_EQ(service.defaultFolder(), c.expected) << c.stored.value_or("(absent)").toStdString();
    }
}

TEST_F(SaveServiceTest, FailuresAreReportedAndLeaveNoFile) {
    EXPECT_EQ(service.saveToDefaultFolder({QImage(), 1}).error(), SaveError::cannotWrite);
    writeText(at("occupied"), "a file where the folder should be");
    // A folder cannot be made beneath a regular file, so this fails whatever the user's
    // permissions are.
    settings.saveFolderPath = at("occupied/sub");
    EXPECT_EQ(service.saveToDefaultFolder(image).error(), SaveError::cannotCreateFolder);
    // The listing covers both attempts: the null image was aimed at this very folder and must not
    // have left an empty or partial file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"occupied"});
}

TEST_F(SaveServiceTest, ReadsTheSettingsStoreAtEverySave) {
    MemoryKeyValueStore defaults;
    SettingsStore store(defaults);
    // One service is used for the whole test, so a change in extension can only come from reading
    // the store again. It is declared after the store and is therefore destroyed before it.
    const SaveService stored(store);
    AppSettings record = store.settings();
    record.saveFolderPath = dir.path();
    record.filenameTemplate = QStringLiteral("Stored");
    record.imageFormat = ImageFormat::jpeg;
    store.setSettings(record);
    EXPECT_EQ(QFileInfo(stored.saveToDefaultFolder(image).path()).fileName(), "Stored.jpg");

    record.imageFormat = ImageFormat::heic;
    store.setSettings(record);
    EXPECT_EQ(QFileInfo(stored.saveToDefaultFolder(image).path()).fileName(), "Stored.heic");
    record.saveFolderPath = QStringLiteral("relative/folder");
    store.setSettings(record);
    EXPECT_EQ(stored.defaultFolder(), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

// A failed write must leave the old file whole. The second write succeeds and puts JPEG data into
// a file named .png, since write() follows the format it is given and not the extension.
TEST_F(SaveServiceTest, ReplacingAFileKeepsItUntilTheNewOneIsComplete) {
    const QString path = at("chosen.png");
    writeText(path, "old contents");
    EXPECT_EQ(SaveService::write({QImage(), 1}, path, ImageFormat::png, 0.9).error(), SaveError::cannotWrite);
    EXPECT_EQ(readAll(path), "old contents");
    ASSERT_TRUE(SaveService::write(image, path, ImageFormat::jpeg, 0.9));
    EXPECT_EQ(decode(path).format, "jpeg");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"chosen.png"}); // no temporary left
}

// Each round opens the dialog, changes the configured format behind its back, and then accepts or
// rejects it. "plain" ends up as "plain.png" because the default suffix was fixed at opening,
// while "upper.JPG" keeps its spelling and is still recognised as JPEG.
TEST_F(SaveServiceTest, SaveDialogWritesTheFormatOfTheChosenExtension) {
    struct Case {
        const char* typed;
        const char* written; // empty: cancelled
        const char* format;
    };
    const Case cases[] = {
        {"upper.JPG", "upper.JPG", "jpeg"},
        {"long.jpeg", "long.jpeg", "jpeg"},
        {"still.heic", "still.heic", "heic"},
        // Unknown extensions keep the format read when the dialog opened.
        {"other.bmp", "other.bmp", "png"},
        {"plain", "plain.png", "png"},
        {nullptr, nullptr, nullptr},
    };
    QWidget window;
    for (const Case& c : cases) {
        settings.imageFormat = ImageFormat::png;
        // The outer optional tells whether the callback ran, the inner one whether a file was
        // written. A cancelled dialog gives a set outer value with an empty inner one.
        std::optional<std::optional<QString>> result;
        service.saveAs(image, &window, [&](std::optional<QString> file) { result = file; });
        settings.imageFormat = ImageFormat::jpeg; // too late for the open dialog

        // The dialog is found as a child of the window, and the QPointer turns null when it is
        // deleted. Each round's dialog must be gone before the next, or findChild could return the
        // old one.
        QPointer<QFileDialog> dialog = window.findChild<QFileDialog*>();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->defaultSuffix(), "png");
        EXPECT_EQ(dialog->selectedFiles().value(0), at("Shot.png"));
        if (c.typed) {
            dialog->selectFile(at(c.typed));
            // QFileDialog makes accept() protected, while QDialog has it public. The call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept(); // as the Save button does
        } else {
            dialog->reject();
        }
        QApplication::processEvents();
        // processEvents() does not carry out deferred deletions requested at this loop level, so
        // they are delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dialog) << "the closed dialog is deleted";
        ASSERT_TRUE(result.has_value()) << (c.typed ? c.typed : "cancel");
        if (!c.typed) {
            EXPECT_FALSE(*result);
            continue;
        }
        EXPECT_EQ(result->value_or(""), at(c.written));
        EXPECT_EQ(decode(at(c.written)).format, c.format) << c.typed;
    }
}

// XDG_RUNTIME_DIR points into a temporary folder during each test, so the cleanup under test never
// touches the user's real drag files. The variable belongs to the whole process, hence the saved
// value that TearDown() puts back.
class DragFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid() && outside.isValid());
        previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        settings.filenameTemplate = QStringLiteral("Drag {yyyy}");
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previous); }

    QTemporaryDir runtime;
    QTemporaryDir outside;
    QByteArray previous;
    SaveSettings settings;
    SaveService service{[this] { return settings; }};
    CapturedImage image{noisy({16, 16}), 1};
};

// Both drags render the same file name, and the separate folders let each keep it without a
// number. The folder name must be an upper-case UUID directly beneath the root.
TEST_F(DragFilesTest, EachDragGetsItsOwnPrivateFolder) {
    const QString root = QDir(runtime.path()).absoluteFilePath("Corvilant Drag");
    EXPECT_EQ(SaveService::temporaryFolder(), root);

    QStringList folders;
    for (int i = 0; i < 2; ++i) {
        const SaveResult file = service.writeTemporaryFile(image);
        ASSERT_TRUE(file);
        const QFileInfo info(file.path());
        EXPECT_EQ(info.fileName(), FilenameTemplate::renderNow("Drag {yyyy}") + ".png");
        EXPECT_EQ(info.dir().dirName(), info.dir().dirName().toUpper());
        EXPECT_FALSE(QUuid::fromString(info.dir().dirName()).isNull());
        EXPECT_EQ(QFileInfo(info.absolutePath()).absolutePath(), root);
        folders << info.absolutePath();
    }
    EXPECT_NE(folders[0], folders[1]);
    // In Qt's permission flags the two low hex digits are group and others, so 0x0077 covers their
    // read, write and execute bits.
    EXPECT_EQ(QFileInfo(root).permissions() & 0x0077, 0) << "group or others can enter";

    SaveService::cleanTemporaryFiles();
    EXPECT_FALSE(QFileInfo::exists(root));
}

TEST_F(DragFilesTest, CleanupRemovesLinksButNeverWhatTheyPointTo) {
    writeText(QDir(outside.path()).absoluteFilePath("keep.png"), "keep");
    const SaveResult file = service.writeTemporaryFile(image);
    ASSERT_TRUE(file);
    const QString root = SaveService::temporaryFolder();
    // One link sits directly in the root and points to a folder, the other lies inside a drag's
    // folder and points to a file, so the cleanup meets links at both depths.
    ASSERT_TRUE(QFile::link(outside.path(), QDir(root).absoluteFilePath("to-folder")));
    ASSERT_TRUE(QFile::link(QDir(outside.path()).absoluteFilePath("keep.png"),
                            QFileInfo(file.path()).absoluteDir().absoluteFilePath("to-file")));

    SaveService::cleanTemporaryFiles();
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(readAll(QDir(outside.path()).absoluteFilePath("keep.png")), "keep");

    // A link standing in for the folder itself: drags refuse it, the cleanup
    // removes only the link.
    ASSERT_TRUE(QFile::link(outside.path(), root));
    EXPECT_EQ(service.writeTemporaryFile(image).error(), SaveError::cannotCreateFolder);
    // The refused drag must not have written through the link either: the outside folder still
    // holds just its one file.
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"keep.png"});
    SaveService::cleanTemporaryFiles();
    EXPECT_FALSE(QFileInfo(root).isSymLink());
    EXPECT_EQ(readAll(QDir(outside.path()).absoluteFilePath("keep.png")), "keep");
}

// An empty value, a relative path and a folder that does not exist are each unusable as a runtime
// folder, and each leads to the same folder name under the cache.
TEST_F(DragFilesTest, FallsBackToTheCacheWhenTheRuntimeFolderIsNotOurs) {
    QTemporaryDir cache;
    const QByteArray previousCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    for (const char* runtimeValue : {"", "relative/run", "/nonexistent-runtime-dir"}) {
        qputenv("XDG_RUNTIME_DIR", runtimeValue);
        const QString folder = SaveService::temporaryFolder();
        EXPECT_TRUE(folder.startsWith(cache.path() + "/")) << runtimeValue << " -> " << folder.toStdString();
        EXPECT_TRUE(folder.endsWith("/Corvilant Drag"));
    }
    // The last value of the loop is still set, so this write and the cleanup after it both work in
    // the cache folder.
    ASSERT_TRUE(service.writeTemporaryFile(image));
    SaveService::cleanTemporaryFiles();
    EXPECT_FALSE(QFileInfo::exists(SaveService::temporaryFolder()));
    qputenv("XDG_CACHE_HOME", previousCache);
}

} // namespace
