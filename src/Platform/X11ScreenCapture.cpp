/*
 * Reads pixels from the X server: a rectangle of the screen, one window without what covers it, or
 * the desktop background. The capturing calls end in grabDrawable(), which prefers a shared-memory
 * copy made opaque by Render, then a plain shared-memory read, then GetImage over the socket.
 * Images wrap segments of the pool and give them back when dropped, so the pool can outlive the
 * capture object. Where clients have to repaint first, settle() polls from the event loop until
 * two reads agree, and the result comes through a callback.
 */
#include "Platform/X11ScreenCapture.h"

#include "Platform/ScreenGeometry.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMutex>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/render.h>
#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

using namespace X11Util;

namespace {

struct ShmSegment {
    xcb_shm_seg_t id = 0;
    uchar* addr = nullptr;
    size_t size = 0;
};

// How a window's pixels settle after it is redirected or uncovered: poll until
// two reads agree, but give its client at least kMinSettleMs to repaint.
constexpr int kPollMs = 25;
// With a poll every 25 ms the reads fall at about 25, 50 and 75 ms, so the third is normally the
// earliest that can end the settling.
constexpr int kMinSettleMs = 75;
constexpr int kMaxSettleMs = 500;

CaptureFailure platformError(const char* what) {
    return CaptureFailure::platform(QString::fromLatin1(what));
}

} // namespace

// Shared segments the X server writes into. Images wrap a segment without a
// copy and hand it back here when their last copy goes, so in steady state one
// segment per display is reused for every capture.
class X11ShmPool {
public:
    explicit X11ShmPool(xcb_connection_t* c) : c_(c) {}

    // False once the pool is closed or a segment could not be created, and neither is ever
    // reversed; pixels are then read through GetImage.
    bool usable() const {
        QMutexLocker lock(&m_);
        return usable_ && !closed_;
    }

    // Hands out the smallest free segment that is large enough, else a new one: with 64, 256 and
    // 128 KiB free, a request for 100000 bytes gets the 128 KiB one. The caller holds it until
    // give(). An empty result means that shared memory cannot be had, and the caller reads another
    // way.
    std::optional<ShmSegment> take(size_t bytes) {
        {
            QMutexLocker lock(&m_);
            if (closed_ || !usable_)
                return std::nullopt;
            auto best = free_.end();
            for (auto it = free_.begin(); it != free_.end(); ++it) {
                if (it->size >= bytes && (best == free_.end() || it->size < best->size))
                    best = it;
            }
            if (best != free_.end()) {
                const ShmSegment s = *best;
                free_.erase(best);
                return s;
            }
        }
        // Outside the lock, because creating waits for the server and a give() from another thread
        // need not wait with it.
        return create(bytes);
    }

    // Takes a segment back when the last copy of its image goes, on whatever thread drops it, or
    // when a read into it failed. Beyond kKeep free segments, the one returned longest ago is
    // destroyed first.
    void give(const ShmSegment& s) {
        QMutexLocker lock(&m_);
        if (closed_) {
            // The server drops its side when our connection closes.
            shmdt(s.addr);
            return;
        }
        free_.push_back(s);
        while (free_.size() > kKeep) {
            destroy(free_.front());
            free_.erase(free_.begin());
        }
    }

    // Segments in use come back later and are kept then.
    void releaseFree() {
        QMutexLocker lock(&m_);
        for (const ShmSegment& s : free_)
            destroy(s);
        free_.clear();
        xcb_flush(c_);
    }

    // Ends the pool for good but leaves segments in use alone: their images stay readable, and
    // give() unmaps them later.
    void close() {
        QMutexLocker lock(&m_);
        for (const ShmSegment& s : free_)
            destroy(s);
        free_.clear();
        closed_ = true;
        xcb_flush(c_);
    }

private:
    std::optional<ShmSegment> create(size_t bytes) {
        // Rounded up to 64 KiB, so captures of slightly different size can share a segment: 1920 x
        // 1080 at 4 bytes is 8294400, which becomes 8323072.
        bytes = (bytes + 0xffff) & ~size_t(0xffff);
        const int shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shmid < 0) {
            // A failure turns shared memory off for the rest of the pool's life, instead of being
            // met again at each capture.
            usable_ = false;
            return std::nullopt;
        }
        void* addr = shmat(shmid, nullptr, 0);
        if (addr == reinterpret_cast<void*>(-1)) {
            shmctl(shmid, IPC_RMID, nullptr);
            usable_ = false;
            return std::nullopt;
        }
        const xcb_shm_seg_t seg = xcb_generate_id(c_);
        // The answer is waited for, because the segment may be marked for removal only after the
        // server has tried to attach it.
        const bool attached = succeeded(c_, xcb_shm_attach_checked(c_, seg, uint32_t(shmid), 0));
        // Marked for removal now, so the kernel frees it once both sides detach,
        // even if we crash.
        shmctl(shmid, IPC_RMID, nullptr);
        if (!attached) {
            // A server on another machine cannot see our memory.
            shmdt(addr);
            usable_ = false;
            return std::nullopt;
        }
        return ShmSegment{seg, static_cast<uchar*>(addr), bytes};
    }

    void destroy(const ShmSegment& s) {
        xcb_shm_detach(c_, s.id);
        shmdt(s.addr);
    }

    // Two, since settling can hold the previous image while it reads the next.
    static constexpr size_t kKeep = 2;
    xcb_connection_t* c_;
    mutable QMutex m_;
    std::vector<ShmSegment> free_;
    bool closed_ = false;
    // Atomic because create() clears it without holding the mutex.
    std::atomic<bool> usable_ = true;
};

namespace {

// Travels with a QImage: the shared pointer keeps the pool alive until the image has returned its
// segment, even when the capture object is gone.
struct Lease {
    std::shared_ptr<X11ShmPool> pool;
    ShmSegment segment;
};

void returnLease(void* info) {
    auto* lease = static_cast<Lease*>(info);
    lease->pool->give(lease->segment);
    delete lease;
}

struct PixelFormat {
    QImage::Format format = QImage::Format_Invalid;
    int bitsPerPixel = 0;
    int scanlinePad = 32;
    bool swapRedBlue = false;
};

// Works out how the server lays out a pixel of this depth and which QImage format matches. The
// format stays invalid when nothing fits, for example with 32 bits per pixel and a red mask of
// 0x3ff00000, or with a byte order other than ours, since QImage reads pixels as host words.
PixelFormat pixelFormat(xcb_connection_t* c, int depth) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    PixelFormat f;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth) {
            f.bitsPerPixel = it.data->bits_per_pixel;
            f.scanlinePad = it.data->scanline_pad;
        }
    }
    uint32_t redMask = 0;
    // The first TrueColor visual found for the depth decides. Its red mask tells 0xRRGGBB
    // (0xff0000) from 0xBBGGRR (0xff), which needs its channels swapped.
    for (auto s = xcb_setup_roots_iterator(setup); s.rem && !redMask; xcb_screen_next(&s)) {
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem && !redMask; xcb_depth_next(&d)) {
            if (d.data->depth != depth)
                continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                    redMask = v.data->red_mask;
                    break;
                }
            }
        }
    }
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if (f.bitsPerPixel == 32 && (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) == littleEndian &&
        (redMask == 0xff0000 || redMask == 0xff)) {
        // Depth 24 leaves the top byte undefined (seen 0x00 and 0xff): it is
        // padding, not alpha. Depth 32 visuals carry premultiplied alpha.
        f.format = depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        f.swapRedBlue = redMask == 0xff;
    } else if (f.bitsPerPixel == 16 && depth == 16 && redMask == 0xf800 &&
               (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) == littleEndian) {
        f.format = QImage::Format_RGB16;
    }
    return f;
}

// Depth 24 leaves the top byte of each 32-bit pixel undefined (0x00 on a root
// painted by xsetroot or in a window drawn with core requests). Qt takes RGB32
// to mean 0xff there, but painting copies the byte as it stands, so a picture
// made of such pixels would draw as transparent: set it, two pixels a word.
void makeOpaque(uchar* bits, qsizetype bytesPerLine, int width, int height) {
    for (int y = 0; y < height; ++y) {
        uchar* row = bits + bytesPerLine * y;
        // With a width of 5, two pairs cover bytes 0 to 15 and the pixel left over starts at byte
        // 16. memcpy is used because a row need not be aligned for 8-byte words.
        const int pairs = width / 2;
        for (int i = 0; i < pairs; ++i) {
            uint64_t word;
            std::memcpy(&word, row + 8 * i, 8);
            word |= 0xff000000ff000000ull;
            std::memcpy(row + 8 * i, &word, 8);
        }
        if (width % 2) {
            uint32_t pixel;
            std::memcpy(&pixel, row + 8 * pairs, 4);
            pixel |= 0xff000000u;
            std::memcpy(row + 8 * pairs, &pixel, 4);
        }
    }
}

// One pass of polling until the pixels stop changing; see kMinSettleMs.
struct Settle {
    std::function<CaptureResult<QImage>()> read;
    std::function<void(CaptureResult<QImage>)> done;
    // The previous read, null before the first, so that a single read cannot count as settled.
    QImage last;
    QElapsedTimer clock;
};

// Does one poll. It ends on a failed read, on two equal reads once kMinSettleMs has passed, or at
// kMaxSettleMs with whatever was read last; otherwise it books the next poll. The timer's lambda
// holds the shared state, which is freed after the final step.
void settleStep(const std::shared_ptr<Settle>& s) {
    CaptureResult<QImage> r = s->read();
    const qint64 elapsed = s->clock.elapsed();
    if (!r || elapsed >= kMaxSettleMs ||
        (elapsed >= kMinSettleMs && !s->last.isNull() && r.value() == s->last)) {
        s->done(std::move(r));
        return;
    }
    s->last = r.value();
    QTimer::singleShot(kPollMs, [s] { settleStep(s); });
}

void settle(std::function<CaptureResult<QImage>()> read, std::function<void(CaptureResult<QImage>)> done) {
    auto s = std::make_shared<Settle>();
    s->read = std::move(read);
    s->done = std::move(done);
    s->clock.start();
    QTimer::singleShot(kPollMs, [s] { settleStep(s); });
}

// Delivers a result from the event loop, so that callers of captureWindow() and desktopPicture()
// do not get their callback before the call has returned, whichever path was taken.
template <typename T> void later(std::function<void(T)> done, T value) {
    QTimer::singleShot(
        0, [done = std::move(done), value = std::move(value)]() mutable { done(std::move(value)); });
}

bool compositeAvailable(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_composite_id);
    if (!ext || !ext->present)
        return false;
    // Named pixmaps need 0.2.
    auto v = get(xcb_composite_query_version_reply, c, xcb_composite_query_version(c, 0, 4));
    return v && (v->major_version > 0 || v->minor_version >= 2);
}

// Whether another viewable top-level window stacked above `frame` overlaps it.
bool covered(xcb_connection_t* c, xcb_window_t frame, const QRect& rect) {
    auto tree = get(xcb_query_tree_reply, c, xcb_query_tree(c, X11Connection::rootWindow()));
    // If the tree cannot be read, the frame counts as covered: the caller then settles, which
    // takes longer but gives the client time to repaint.
    if (!tree)
        return true;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    // The server lists children from bottom to top, so what follows the frame lies above it.
    int i = 0;
    while (i < n && children[i] != frame)
        ++i;
    for (++i; i < n; ++i) {
        Geometry g;
        if (isViewable(c, children[i]) && geometry(c, children[i], &g) && g.rect.intersects(rect))
            return true;
    }
    return false;
}

} // namespace

std::unique_ptr<ScreenCapture> ScreenCapture::createDefault() {
    if (!X11Connection::available())
        return nullptr;
    return std::make_unique<X11ScreenCapture>();
}

// Without a connection pool_ stays null, which is why other methods test it. Without the MIT-SHM
// extension the pool exists but is closed, so reads go through GetImage. The formats are looked up
// last because that search asks whether the pool is usable.
X11ScreenCapture::X11ScreenCapture() : c_(X11Connection::connection()) {
    if (!c_)
        return;
    pool_ = std::make_shared<X11ShmPool>(c_);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c_, &xcb_shm_id);
    if (!shm || !shm->present)
        pool_->close();
    findOpaqueFormats();
}

void X11ScreenCapture::findOpaqueFormats() {
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(c_, &xcb_render_id);
    if (!render || !render->present || !pool_->usable())
        return;
    auto shm = get(xcb_shm_query_version_reply, c_, xcb_shm_query_version(c_));
    if (!shm || !shm->shared_pixmaps || shm->pixmap_format != XCB_IMAGE_FORMAT_Z_PIXMAP)
        return;
    auto version = get(xcb_render_query_version_reply, c_, xcb_render_query_version(c_, 0, 11));
    auto formats = get(xcb_render_query_pict_formats_reply, c_, xcb_render_query_pict_formats(c_));
    if (!version || !formats)
        return;
    xcb_render_pictformat_t source = 0, target = 0;
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats.get()); it.rem;
         xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t& f = *it.data;
        const xcb_render_directformat_t& d = f.direct;
        // The layout of QImage's RGB32: red in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
        if (f.type != XCB_RENDER_PICT_TYPE_DIRECT || d.red_mask != 0xff || d.green_mask != 0xff ||
            d.blue_mask != 0xff || d.red_shift != 16 || d.green_shift != 8 || d.blue_shift != 0)
            continue;
        // Render takes a format without alpha as fully opaque, so copying from it into one with
        // alpha writes 0xff into the top byte.
        if (f.depth == 24 && d.alpha_mask == 0)
            source = f.id;
        else if (f.depth == 32 && d.alpha_mask == 0xff && d.alpha_shift == 24)
            target = f.id;
    }
    // Stored as a pair or not at all, since readOpaque() tests the target alone.
    if (source && target) {
        opaqueSource_ = source;
        opaqueTarget_ = target;
    }
}

// Reads pixels with the top byte already set by the server, which spares makeOpaque() a pass over
// them. The rectangle must already be cut to the drawable. A null image tells the caller to read
// another way.
QImage X11ScreenCapture::readOpaque(xcb_drawable_t drawable, const QRect& rect) {
    if (!opaqueTarget_ || !pool_)
        return {};
    const int w = rect.width(), h = rect.height();
    const qsizetype bpl = qsizetype(w) * 4;
    const std::optional<ShmSegment> seg = pool_->take(size_t(bpl) * size_t(h));
    if (!seg)
        return {};
    // A 32-bit pixmap whose storage is the shared segment; Render copies the
    // depth-24 pixels into it and fills in alpha on the way.
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    const xcb_render_picture_t source = xcb_generate_id(c_), target = xcb_generate_id(c_);
    // By default Render leaves out the areas of child windows; a read of the root or of a frame
    // needs them.
    const uint32_t includeInferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
    const xcb_void_cookie_t steps[] = {
        xcb_shm_create_pixmap_checked(c_, pixmap, drawable, uint16_t(w), uint16_t(h), 32, seg->id, 0),
        xcb_render_create_picture_checked(c_, source, drawable, opaqueSource_, XCB_RENDER_CP_SUBWINDOW_MODE,
                                          &includeInferiors),
        xcb_render_create_picture_checked(c_, target, pixmap, opaqueTarget_, 0, nullptr),
        xcb_render_composite_checked(c_, XCB_RENDER_PICT_OP_SRC, source, XCB_NONE, target,
                                     int16_t(rect.x()), int16_t(rect.y()), 0, 0, 0, 0, uint16_t(w),
                                     uint16_t(h)),
    };
    bool ok = true;
    for (const xcb_void_cookie_t& step : steps)
        ok = succeeded(c_, step) && ok; // every one checked, so no error is left behind
    // Done whether or not the steps worked. After a failed step some of these ids may not exist,
    // so errors are expected here and dropped. The segment outlives the pixmap and passes to the
    // image, or back to the pool.
    for (const xcb_void_cookie_t& step : {xcb_render_free_picture_checked(c_, source),
                                         xcb_render_free_picture_checked(c_, target),
                                         xcb_free_pixmap_checked(c_, pixmap)})
        xcb_discard_reply(c_, step.sequence);
    xcb_flush(c_);
    if (!ok) {
        pool_->give(*seg);
        return {};
    }
    return QImage(seg->addr, w, h, bpl, QImage::Format_RGB32, returnLease, new Lease{pool_, *seg});
}

// Images still in use keep the pool itself alive; closing it makes their segments come back later
// without a request on the connection.
X11ScreenCapture::~X11ScreenCapture() {
    if (pool_)
        pool_->close();
}

bool X11ScreenCapture::usesSharedMemory() const {
    return pool_ && pool_->usable();
}

// Lists the active monitors with their RandR names as ids. A monitor whose name cannot be read is
// left out; if none remains, or RandR is absent, Qt's screens are listed instead.
CaptureResult<QList<ScreenCapture::Display>> X11ScreenCapture::displays() {
    if (!c_)
        return platformError("No X11 display connection");
    QList<Display> out;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c_, &xcb_randr_id);
    if (randr && randr->present) {
        auto monitors =
            get(xcb_randr_get_monitors_reply, c_, xcb_randr_get_monitors(c_, X11Connection::rootWindow(), 1));
        if (monitors) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                auto name = get(xcb_get_atom_name_reply, c_, xcb_get_atom_name(c_, it.data->name));
                if (!name)
                    continue;
                const QString id = QString::fromUtf8(xcb_get_atom_name_name(name.get()),
                                                     xcb_get_atom_name_name_length(name.get()));
                out.append(Display{id, QRect(it.data->x, it.data->y, it.data->width, it.data->height)});
            }
        }
    }
    if (out.isEmpty()) {
        // No RandR monitors: Qt's own view of the screens.
        for (QScreen* s : QGuiApplication::screens())
            out.append(Display{s->name(), ScreenGeometry::nativeRect(s)});
    }
    return out;
}

// Reads rect, given in the drawable's own coordinates, and returns an image of exactly that size
// even where it reaches beyond the drawable, whose extent is size. The depth must be the
// drawable's own, as it picks the pixel format.
CaptureResult<QImage> X11ScreenCapture::grabDrawable(xcb_drawable_t drawable, int depth, const QSize& size,
                                                     const QRect& rect) {
    if (!c_)
        return platformError("No X11 display connection");
    if (rect.isEmpty())
        return platformError("Empty capture rectangle");
    const PixelFormat f = pixelFormat(c_, depth);
    if (f.format == QImage::Format_Invalid)
        return CaptureFailure::platform(QStringLiteral("Unsupported pixel format of depth %1").arg(depth));
    // GetImage fails with BadMatch outside the drawable: read the part inside,
    // then pad to the requested size.
    const QRect inside = rect & QRect(QPoint(0, 0), size);
    if (inside.isEmpty()) {
        QImage black(rect.size(), f.format);
        black.fill(0);
        return black;
    }
    const int w = inside.width(), h = inside.height();
    const int pad = std::max(8, f.scanlinePad);
    // Rows from the server are padded: 5 pixels of 16 bits make 80 bits, which a pad of 32 rounds
    // up to 96, so bpl is 12.
    const qsizetype bpl = qsizetype((qint64(w) * f.bitsPerPixel + pad - 1) / pad * pad / 8);
    const size_t bytes = size_t(bpl) * size_t(h);
    QImage image;
    if (f.format == QImage::Format_RGB32 && !f.swapRedBlue)
        image = readOpaque(drawable, inside);
    const bool opaque = !image.isNull();
    if (opaque) {
        // Read opaque by the server.
    } else if (std::optional<ShmSegment> seg = pool_ ? pool_->take(bytes) : std::nullopt) {
        auto reply =
            get(xcb_shm_get_image_reply, c_,
                xcb_shm_get_image(c_, drawable, int16_t(inside.x()), int16_t(inside.y()), uint16_t(w),
                                  uint16_t(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg->id, 0));
        if (!reply) {
            // No image owns the segment yet, so it is returned by hand.
            pool_->give(*seg);
            return platformError("Reading the screen failed");
        }
        image = QImage(seg->addr, w, h, bpl, f.format, returnLease, new Lease{pool_, *seg});
    } else {
        auto reply = get(xcb_get_image_reply, c_,
                         xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(inside.x()),
                                       int16_t(inside.y()), uint16_t(w), uint16_t(h), ~0u));
        // A shorter reply would make the row copy below read past its end.
        if (!reply || qsizetype(xcb_get_image_data_length(reply.get())) < bpl * h)
            return platformError("Reading the screen failed");
        image = QImage(w, h, f.format);
        if (image.isNull())
            return platformError("Out of memory");
        const uchar* src = xcb_get_image_data(reply.get());
        const qsizetype rowBytes = qsizetype(w) * f.bitsPerPixel / 8;
        // Row by row, since QImage pads its lines to 4 bytes and the server's pad may differ.
        for (int y = 0; y < h; ++y)
            std::memcpy(image.scanLine(y), src + y * bpl, size_t(rowBytes));
    }
    if (f.swapRedBlue)
        image = std::move(image).rgbSwapped();
    if (f.format == QImage::Format_RGB32 && !opaque)
        makeOpaque(image.bits(), image.bytesPerLine(), image.width(), image.height());
    // A request for 100 x 50 at x = -10 on a drawable of 80 x 50 reads 80 columns; the copy starts
    // at -10 and so adds 10 columns on either side.
    if (inside != rect) {
        // copy() fills what lies outside the source with opaque black for RGB32
        // and with clear pixels for ARGB.
        image = image.copy(QRect(rect.topLeft() - inside.topLeft(), rect.size()));
    }
    return image;
}

void X11ScreenCapture::releaseIdleBuffers() {
    if (pool_)
        pool_->releaseFree();
}

CaptureResult<QImage> X11ScreenCapture::grab(const QRect& nativeRect) {
    if (!c_)
        return platformError("No X11 display connection");
    const xcb_window_t root = X11Connection::rootWindow();
    // The root grows and shrinks with RandR, so its size is asked each time.
    Geometry g;
    if (!geometry(c_, root, &g, false))
        return platformError("The root window cannot be read");
    return grabDrawable(root, g.depth, g.rect.size(), nativeRect);
}

namespace {

// Whether a window of ours shows anything inside the rectangle. A panel masked
// to a shape (the ring around a scrolling capture's area) is only in the way
// where its shape is; each piece is widened to whole device pixels.
bool shapeMeets(const QWindow* window, const QRect& windowNative, const QRect& nativeRect) {
    if (!windowNative.intersects(nativeRect))
        return false;
    const QRegion mask = window->mask();
    if (mask.isEmpty())
        return true;
    const double s = window->devicePixelRatio();
    // At a scale of 1.5 a piece with x = 3 and width 5 spans 4.5 to 12 and is widened to pixels 4
    // to 11. The -1 is needed because this QRect constructor takes an inclusive corner.
    for (const QRect& r : mask) {
        const QRect piece(QPoint(int(std::floor(r.x() * s)), int(std::floor(r.y() * s))),
                          QPoint(int(std::ceil((r.x() + r.width()) * s)) - 1,
                                 int(std::ceil((r.y() + r.height()) * s)) - 1));
        if (piece.translated(windowNative.topLeft()).intersects(nativeRect))
            return true;
    }
    return false;
}

} // namespace

void X11ScreenCapture::grabWithoutOwnPanels(const QRect& nativeRect,
                                            std::function<void(CaptureResult<QImage>)> done) {
    // Our panels (override-redirect windows such as the scrolling capture's
    // border and bar) that reach into the rectangle are unmapped for the read;
    // managed windows of ours are left alone, unmapping would withdraw them.
    QList<xcb_window_t> panels;
    if (c_) {
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            if (!w->isVisible() || !w->handle())
                continue;
            const auto id = xcb_window_t(w->winId());
            auto attrs = get(xcb_get_window_attributes_reply, c_, xcb_get_window_attributes(c_, id));
            Geometry g;
            if (attrs && attrs->override_redirect && attrs->map_state == XCB_MAP_STATE_VIEWABLE &&
                geometry(c_, id, &g) && shapeMeets(w, g.rect, nativeRect))
                panels.append(id);
        }
    }
    // With nothing to hide, done is called before this method returns; otherwise it comes later
    // from the event loop.
    if (panels.isEmpty()) {
        done(grab(nativeRect));
        return;
    }
    for (xcb_window_t p : panels)
        xcb_unmap_window(c_, p);
    xcb_flush(c_);
    std::weak_ptr<X11ShmPool> alive = pool_;
    // What lay under the panels has to be redrawn by its owners, so the read is repeated until it
    // settles.
    settle(
        [this, alive, nativeRect]() -> CaptureResult<QImage> {
            if (alive.expired())
                return platformError("Capture stopped");
            return grab(nativeRect);
        },
        [this, alive, panels, done = std::move(done)](CaptureResult<QImage> r) {
            if (!alive.expired()) {
                // Mapped again before done runs, after a failed read as well. Mapping does not
                // change a window's place in the stacking order.
                for (xcb_window_t p : panels)
                    xcb_map_window(c_, p);
                xcb_flush(c_);
            }
            done(std::move(r));
        });
}

// Captures one window, including parts that others cover if Composite is there. The order matters:
// redirect the frame, name its pixmap, read it, then free the pixmap and end the redirection in
// finish. The result carries the rectangle on the screen that the image stands for.
void X11ScreenCapture::captureWindow(quint32 window, std::function<void(CaptureResult<Window>)> done) {
    using Result = CaptureResult<Window>;
    if (!c_) {
        later<Result>(std::move(done), platformError("No X11 display connection"));
        return;
    }
    const xcb_window_t frame = topLevel(c_, window);
    Geometry fg;
    if (frame == XCB_WINDOW_NONE || !isViewable(c_, frame) || !isViewable(c_, window) ||
        !geometry(c_, frame, &fg)) {
        later<Result>(std::move(done), CaptureError::windowNotFound);
        return;
    }
    // The part of the frame's pixmap that is the window: all of it, less the
    // shadow a client draws around itself (_GTK_FRAME_EXTENTS: left, right, top, bottom).
    QRect cut(QPoint(0, 0), fg.rect.size());
    const QVector<uint32_t> extents =
        cardinals(c_, window, X11Connection::atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
    Geometry cg;
    if (extents.size() == 4 && geometry(c_, window, &cg)) {
        // With frame and client both 852 x 652 at (100, 100) and extents of 26, 26, 23, 29, inner
        // is 800 x 600 at (26, 23) and nativeRect starts at (126, 123).
        const QRect client = cg.rect.translated(-fg.rect.topLeft());
        const QRect inner =
            client.adjusted(int(extents[0]), int(extents[2]), -int(extents[1]), -int(extents[3]));
        // Extents that would leave nothing are ignored, and the whole frame is taken.
        if (!(inner & cut).isEmpty())
            cut = inner & cut;
    }
    const QRect nativeRect = cut.translated(fg.rect.topLeft());

    if (!compositeAvailable(c_)) {
        // Without Composite only what is visible can be read.
        CaptureResult<QImage> r = grab(nativeRect);
        later<Result>(std::move(done), r ? Result(Window{r.value(), nativeRect}) : Result(r.failure()));
        return;
    }

    // Redirection gives the window a pixmap of its own; the server copies the
    // visible part into it and asks the client to repaint the rest.
    xcb_composite_redirect_window(c_, frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    if (!succeeded(c_, xcb_composite_name_window_pixmap_checked(c_, frame, pixmap))) {
        xcb_composite_unredirect_window(c_, frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(c_);
        later<Result>(std::move(done), CaptureError::windowNotFound);
        return;
    }
    std::weak_ptr<X11ShmPool> alive = pool_;
    const int depth = fg.depth;
    // A named pixmap keeps its size even if the window is resized while settling, so the size is
    // not asked again for later reads.
    const QSize pixmapSize = fg.rect.size();
    auto read = [this, alive, pixmap, depth, pixmapSize, cut]() -> CaptureResult<QImage> {
        if (alive.expired())
            return platformError("Capture stopped");
        return grabDrawable(pixmap, depth, pixmapSize, cut);
    };
    auto finish = [this, alive, frame, pixmap, nativeRect, done = std::move(done)](CaptureResult<QImage> r) {
        if (!alive.expired()) {
            xcb_free_pixmap(c_, pixmap);
            // The window may be gone by now; the error this gives is dropped.
            xcb_discard_reply(
                c_, xcb_composite_unredirect_window_checked(c_, frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC)
                        .sequence);
            xcb_flush(c_);
        }
        if (!r) {
            done(Result(r.failure()));
            return;
        }
        done(Result(Window{r.value(), nativeRect}));
    };
    Geometry rootGeometry;
    // A frame of another depth than the root is settled even when nothing covers it, and so is one
    // for which the root cannot be read.
    const bool sameDepth =
        geometry(c_, X11Connection::rootWindow(), &rootGeometry, false) && rootGeometry.depth == depth;
    if (sameDepth && !covered(c_, frame, fg.rect)) {
        // Nothing covered it, so the copy made on redirection is already whole.
        CaptureResult<QImage> r = read();
        QTimer::singleShot(
            0, [finish = std::move(finish), r = std::move(r)]() mutable { finish(std::move(r)); });
        return;
    }
    settle(std::move(read), std::move(finish));
}

// Looks for the background in two places: the pixmap that wallpaper programs announce on the root,
// then a desktop window. Finding neither is an ordinary outcome, reported as nullopt.
void X11ScreenCapture::desktopPicture(const QRect& nativeRect,
                                      std::function<void(std::optional<QImage>)> done) {
    using Result = std::optional<QImage>;
    if (!c_ || nativeRect.isEmpty()) {
        later<Result>(std::move(done), std::nullopt);
        return;
    }
    const xcb_window_t root = X11Connection::rootWindow();
    const QVector<uint32_t> rootPixmap =
        cardinals(c_, root, X11Connection::atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 1);
    Geometry pg;
    // The property may name a pixmap that no longer exists; geometry or the read then fails and
    // the search goes on.
    if (rootPixmap.size() == 1 && rootPixmap[0] != 0 && geometry(c_, rootPixmap[0], &pg, false)) {
        CaptureResult<QImage> r = grabDrawable(rootPixmap[0], pg.depth, pg.rect.size(), nativeRect);
        if (r) {
            later<Result>(std::move(done), r.value());
            return;
        }
    }
    // Else a desktop window that a file manager keeps below everything else.
    const xcb_atom_t desktopType = X11Connection::atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    for (uint32_t w : cardinals(c_, root, X11Connection::atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
        const QVector<uint32_t> types =
            cardinals(c_, w, X11Connection::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32);
        Geometry g;
        if (!types.contains(desktopType) || !isViewable(c_, w) || !geometry(c_, w, &g) ||
            !g.rect.intersects(nativeRect))
            continue;
        // The callback is moved away here, so the loop has to end with the first match.
        captureWindow(w, [nativeRect, done = std::move(done)](CaptureResult<Window> r) {
            if (!r) {
                done(std::nullopt);
                return;
            }
            // Turns screen coordinates into those of the captured image: a nativeRect at x = 1920
            // and a window captured from x = 1900 give column 20.
            done(r->image.copy(nativeRect.translated(-r->nativeRect.topLeft())));
        });
        return;
    }
    later<Result>(std::move(done), std::nullopt);
}
