#pragma once

#include "base/surface.h"

typedef struct _GdkTexture GdkTexture;  // NOLINT(bugprone-reserved-identifier)

namespace vistrel {

// How the pixels of a texture reached a surface.
enum class TextureRoute {
    kDownloader,  // GTK's texture downloader handed over the texture's own bytes (GTK 4.10 on)
    kMemory,      // the memory texture's bytes, looked at where they lie (GTK 4.8, checked)
    kDownload,    // gdk_texture_download into a surface of our own: a copy, converted
};

const char* TextureRouteName(TextureRoute route);

// The pixels of `texture` (B, G, R, A premultiplied) as a surface of the texture's size. Where
// GTK lets the texture's memory be read as it lies, the surface is a view of it that keeps that
// memory for as long as the surface lives, and nothing is copied. Otherwise (another GTK,
// another kind of texture or pixel format, a check that failed) the texture is downloaded into a
// new surface. `route`, when given, says which way was taken. Throws AppError (out of memory)
// when a download finds no room.
Surface TexturePixels(GdkTexture* texture, TextureRoute* route = nullptr);

// Always the download through gdk_texture_download, into a new surface.
Surface DownloadTexturePixels(GdkTexture* texture);

// Whether this GTK lets TexturePixels view an ordinary drawing of the engine without a copy.
bool CanViewTexturePixels();

// The route TexturePixels reports when it views a texture rather than downloading it: the
// downloader on GTK 4.10 and later, the memory texture's own bytes on GTK 4.8.
TextureRoute ViewingRoute();

}  // namespace vistrel
