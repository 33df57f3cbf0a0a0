#include "engine/texture_pixels.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "base/glib_holders.h"

namespace vistrel {

namespace {

int Width(GdkTexture* texture) { return gdk_texture_get_width(texture); }
int Height(GdkTexture* texture) { return gdk_texture_get_height(texture); }

// Bytes from the first pixel to the end of the last one of rows `stride` apart.
std::size_t SpanBytes(int width, int height, std::size_t stride) {
    return stride * static_cast<std::size_t>(height - 1) +
           static_cast<std::size_t>(width) * Surface::kBytesPerPixel;
}

#if GTK_CHECK_VERSION(4, 10, 0)

// Asked for the texture's own format, the downloader hands a memory texture's bytes over as
// they are. Another format would be a converted copy, which the download makes as well.
std::optional<Surface> ViewThroughDownloader(GdkTexture* texture) {
    if (gdk_texture_get_format(texture) != GDK_MEMORY_B8G8R8A8_PREMULTIPLIED) return std::nullopt;
    GdkTextureDownloader* downloader = gdk_texture_downloader_new(texture);
    gdk_texture_downloader_set_format(downloader, GDK_MEMORY_B8G8R8A8_PREMULTIPLIED);
    gsize stride = 0;
    GBytes* bytes = gdk_texture_downloader_download_bytes(downloader, &stride);
    gdk_texture_downloader_free(downloader);
    if (bytes == nullptr) return std::nullopt;
    std::shared_ptr<void> owner(bytes, [](void* b) { g_bytes_unref(static_cast<GBytes*>(b)); });
    gsize size = 0;
    const void* data = g_bytes_get_data(bytes, &size);
    const int width = Width(texture), height = Height(texture);
    if (data == nullptr || stride % Surface::kBytesPerPixel != 0 ||
        stride < static_cast<gsize>(width) * Surface::kBytesPerPixel ||
        size < SpanBytes(width, height, stride)) {
        return std::nullopt;
    }
    // GBytes are read only; so is a drawing once it has been taken over.
    return Surface::View(width, height, stride,
                         const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(data)),
                         std::move(owner));
}

#else

// GTK 4.8 has no public way to a texture's memory, but a memory texture keeps its pixels in one
// GBytes, in the format it was made with. These are the instance layouts of GdkTexture and
// GdkMemoryTexture in GTK 4.8 (gdktextureprivate.h, gdkmemorytextureprivate.h). They are trusted
// only once MemoryLayoutHolds() has found them in textures made here, and for each texture only
// when its fields agree with the public getters and its first rows with GTK's own download.
struct TextureFields {
    GObject parent_instance;
    GdkMemoryFormat format;
    int width;
    int height;
    gpointer render_key;
    gpointer render_data;
    GDestroyNotify render_notify;
};

struct MemoryTextureFields {
    TextureFields parent_instance;
    GBytes* bytes;
    gsize stride;
};

MemoryTextureFields& Fields(GdkTexture* texture) {
    return *reinterpret_cast<MemoryTextureFields*>(texture);
}

using TexturePtr = GObjectPtr<GdkTexture>;

// Row by row, the pixels of `width` x `height` at `a` and at `b`.
bool SamePixels(const std::uint8_t* a, std::size_t a_stride, const std::uint8_t* b,
                std::size_t b_stride, int width, int height) {
    for (int y = 0; y < height; ++y) {
        if (std::memcmp(a + a_stride * static_cast<std::size_t>(y),
                        b + b_stride * static_cast<std::size_t>(y),
                        static_cast<std::size_t>(width) * Surface::kBytesPerPixel) != 0) {
            return false;
        }
    }
    return true;
}

// Makes a small memory texture with `format` and padded rows, and finds every field where the
// layout says; for the engine's own format, GTK's download must also give exactly its bytes.
bool ProbeHolds(int width, int height, std::size_t stride, GdkMemoryFormat format,
                std::uint8_t seed) {
    std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>(seed + i * 37);
        // Premultiplied: no colour byte above its alpha.
        if (i % 4 == 3) pixels[i] = 255;
    }
    GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
    const TexturePtr texture(gdk_memory_texture_new(width, height, format, bytes, stride));
    const MemoryTextureFields& fields = Fields(texture.get());
    const bool found =
        fields.parent_instance.format == format && fields.parent_instance.width == width &&
        fields.parent_instance.height == height && fields.bytes == bytes && fields.stride == stride;
    g_bytes_unref(bytes);
    if (!found || format != GDK_MEMORY_B8G8R8A8_PREMULTIPLIED) return found;
    const std::size_t tight = static_cast<std::size_t>(width) * Surface::kBytesPerPixel;
    std::vector<std::uint8_t> downloaded(tight * static_cast<std::size_t>(height));
    gdk_texture_download(texture.get(), downloaded.data(), tight);
    return SamePixels(downloaded.data(), tight,
                      static_cast<const std::uint8_t*>(g_bytes_get_data(fields.bytes, nullptr)),
                      fields.stride, width, height);
}

bool MemoryLayoutHolds() {
    static const bool holds = [] {
        if (gtk_get_major_version() != 4 || gtk_get_minor_version() != 8) return false;
        GTypeQuery texture_type, memory_type;
        g_type_query(GDK_TYPE_TEXTURE, &texture_type);
        g_type_query(GDK_TYPE_MEMORY_TEXTURE, &memory_type);
        if (texture_type.instance_size != sizeof(TextureFields) ||
            memory_type.instance_size != sizeof(MemoryTextureFields)) {
            return false;
        }
        // Two textures unlike in every field, so that no field is found by chance.
        return ProbeHolds(3, 2, 16, GDK_MEMORY_B8G8R8A8_PREMULTIPLIED, 11) &&
               ProbeHolds(5, 7, 28, GDK_MEMORY_R8G8B8A8, 101);
    }();
    return holds;
}

// The first rows of `texture` as GTK reads them itself: its download, with the texture's
// height lowered to those rows for the length of the call (GTK 4.8 downloads whole textures
// only, and the texture is ours alone).
std::vector<std::uint8_t> DownloadFirstRows(GdkTexture* texture, int rows) {
    const std::size_t tight = static_cast<std::size_t>(Width(texture)) * Surface::kBytesPerPixel;
    std::vector<std::uint8_t> out(tight * static_cast<std::size_t>(rows));
    int& height = Fields(texture).parent_instance.height;
    const int full_height = height;
    height = rows;
    gdk_texture_download(texture, out.data(), tight);
    height = full_height;
    return out;
}

std::optional<Surface> ViewMemoryTexture(GdkTexture* texture) {
    if (!MemoryLayoutHolds() || !GDK_IS_MEMORY_TEXTURE(texture) ||
        G_OBJECT_TYPE(texture) != GDK_TYPE_MEMORY_TEXTURE) {
        return std::nullopt;
    }
    const MemoryTextureFields& fields = Fields(texture);
    const int width = Width(texture), height = Height(texture);
    if (fields.parent_instance.width != width || fields.parent_instance.height != height ||
        width < 1 || height < 1 ||
        fields.parent_instance.format != GDK_MEMORY_B8G8R8A8_PREMULTIPLIED ||
        fields.bytes == nullptr || fields.stride % Surface::kBytesPerPixel != 0 ||
        fields.stride < static_cast<gsize>(width) * Surface::kBytesPerPixel) {
        return std::nullopt;
    }
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(fields.bytes, &size));
    if (data == nullptr || size < SpanBytes(width, height, fields.stride)) return std::nullopt;
    constexpr int kCheckedRows = 4;
    const int rows = std::min(height, kCheckedRows);
    const std::vector<std::uint8_t> first = DownloadFirstRows(texture, rows);
    if (!SamePixels(first.data(), static_cast<std::size_t>(width) * Surface::kBytesPerPixel, data,
                    fields.stride, width, rows)) {
        return std::nullopt;
    }
    std::shared_ptr<void> owner(g_object_ref(texture), &g_object_unref);
    return Surface::View(width, height, fields.stride, const_cast<std::uint8_t*>(data),
                         std::move(owner));
}

#endif

}  // namespace

const char* TextureRouteName(TextureRoute route) {
    switch (route) {
        case TextureRoute::kDownloader:
            return "downloader";
        case TextureRoute::kMemory:
            return "memory";
        case TextureRoute::kDownload:
            return "download";
    }
    return "?";
}

Surface DownloadTexturePixels(GdkTexture* texture) {
    Surface surface(Width(texture), Height(texture));
    gdk_texture_download(texture, surface.Data(), surface.Stride());
    return surface;
}

TextureRoute ViewingRoute() {
#if GTK_CHECK_VERSION(4, 10, 0)
    return TextureRoute::kDownloader;
#else
    return TextureRoute::kMemory;
#endif
}

Surface TexturePixels(GdkTexture* texture, TextureRoute* route) {
#if GTK_CHECK_VERSION(4, 10, 0)
    std::optional<Surface> view = ViewThroughDownloader(texture);
#else
    std::optional<Surface> view = ViewMemoryTexture(texture);
#endif
    if (view) {
        if (route != nullptr) *route = ViewingRoute();
        return std::move(*view);
    }
    if (route != nullptr) *route = TextureRoute::kDownload;
    return DownloadTexturePixels(texture);
}

bool CanViewTexturePixels() {
#if GTK_CHECK_VERSION(4, 10, 0)
    return true;
#else
    return MemoryLayoutHolds();
#endif
}

}  // namespace vistrel
