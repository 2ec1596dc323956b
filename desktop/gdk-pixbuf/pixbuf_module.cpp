// SPDX-License-Identifier: MIT
// The GdkPixbuf loader of page containers: page 1 of a container, through the library itself.
//
// GdkPixbuf hands a loader the file's bytes piece by piece; the library reads files, and seeks
// in them. So the pieces go, as they come, to a temporary file of our own (private to the user,
// removed once read), which the library then reads as it reads any container: every result
// code, limit and reading rule is its own, and memory does not grow with the container.
//
// A viewer gets the first page only, as GdkPixbuf's viewers get a multi-page TIFF: its
// animation interface plays frames in time, which is not how pages are turned, and would hold
// every page's pixels at once.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <new>
#include <string>
#include <utility>

#include "container_type.h"
#include "page_reading.h"
#include "temporary_copy.h"

namespace {

struct LoadContext {
    GdkPixbufModuleSizeFunc sizeFunc = nullptr;
    GdkPixbufModulePreparedFunc preparedFunc = nullptr;
    GdkPixbufModuleUpdatedFunc updatedFunc = nullptr;
    gpointer userData = nullptr;
    kqpixbuf::TemporaryCopy copy;
};

void SetPixbufError(GError** error, GdkPixbufError code, const std::string& sentence) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, sentence.c_str());
}

void SetNoMemory(GError** error) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "not enough memory for page 1 of the file");
}

// No exception may leave a function that GdkPixbuf calls: a C caller cannot unwind it. The
// only ones raised here are the standard library's failures to allocate.
gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error) {
    try {
        auto context = std::make_unique<LoadContext>();
        if (!context->copy.Create(error)) return nullptr;
        context->sizeFunc = sizeFunc;
        context->preparedFunc = preparedFunc;
        context->updatedFunc = updatedFunc;
        context->userData = userData;
        return context.release();
    } catch (const std::bad_alloc&) {
        SetNoMemory(error);
        return nullptr;
    }
}

gboolean LoadIncrement(gpointer data, const guchar* bytes, guint count, GError** error) {
    return static_cast<LoadContext*>(data)->copy.Append(bytes, count, error) ? TRUE : FALSE;
}

// The page as a pixbuf, handed to the loader's caller; false with the error.
bool DeliverPage(const LoadContext& context, const kqpixbuf::FirstPage& first, GError** error) {
    kqpixbuf::PageView view;
    const char* why = "";
    if (!kqpixbuf::ViewPage(first.page, &view, &why)) {
        SetPixbufError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                       std::string("page 1 of the file: ") + why);
        return false;
    }
    int width = static_cast<int>(view.width), height = static_cast<int>(view.height);
    if (context.sizeFunc != nullptr) {
        context.sizeFunc(&width, &height, context.userData);
        // A caller that asks for no pixels wanted the size only.
        if (width == 0 || height == 0) {
            SetPixbufError(error, GDK_PIXBUF_ERROR_FAILED, "no pixels were asked for");
            return false;
        }
    }
    std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> owned(
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(view.width),
                       static_cast<int>(view.height)),
        g_object_unref);
    GdkPixbuf* pixbuf = owned.get();
    if (pixbuf == nullptr) {
        SetNoMemory(error);
        return false;
    }
    kqpixbuf::FillRgb(first.page, view, gdk_pixbuf_get_pixels(pixbuf),
                      static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf)));
    for (const auto& [key, dpi] : {std::pair{"x-dpi", first.information.wXRes},
                                   std::pair{"y-dpi", first.information.wYRes}}) {
        gdk_pixbuf_set_option(pixbuf, key, std::to_string(dpi).c_str());
    }
    if (context.preparedFunc != nullptr) context.preparedFunc(pixbuf, nullptr, context.userData);
    if (context.updatedFunc != nullptr) {
        context.updatedFunc(pixbuf, 0, 0, gdk_pixbuf_get_width(pixbuf),
                            gdk_pixbuf_get_height(pixbuf), context.userData);
    }
    return true;
}

// Page 1 of the temporary copy, read by the library and handed over; false with the error.
bool ReadAndDeliver(const LoadContext& context, GError** error) {
    kqpixbuf::FirstPage first;
    WORD result = 0;
    const bool inContainer = !context.copy.BeginsWithBm();
    if (kqpixbuf::ReadFirstPage(context.copy.path(), inContainer, &first, &result)) {
        return DeliverPage(context, first, error);
    }
    const GdkPixbufError code = result == RC_NO_MEMORY ? GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY
                                                       : GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    SetPixbufError(error, code, kqpixbuf::ReadFailureText(first, result));
    return false;
}

gboolean StopLoad(gpointer data, GError** error) {
    // The copy goes with the context, whatever happens.
    const std::unique_ptr<LoadContext> context(static_cast<LoadContext*>(data));
    if (!context->copy.Finish(error)) return FALSE;
    try {
        return ReadAndDeliver(*context, error) ? TRUE : FALSE;
    } catch (const std::bad_alloc&) {
        SetNoMemory(error);
        return FALSE;
    }
}

// GdkPixbuf's fields are not const; the strings they point to are never written.
gchar* Text(const char* text) {
    return const_cast<gchar*>(text);
}

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
    module->begin_load = BeginLoad;
    module->stop_load = StopLoad;
    module->load_increment = LoadIncrement;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
    static GdkPixbufModulePattern signature[] = {
        {Text(KQ_PAGE_MARK_PREFIX), Text(KQ_PAGE_MARK_MASK), 100},
        {Text(KQ_PAGE_MARK1_PREFIX), Text(KQ_PAGE_MARK1_MASK), 100},
        {nullptr, nullptr, 0}};
    static gchar* mimeTypes[] = {Text(KQ_CONTAINER_MIME_TYPE), nullptr};
    static gchar* extensions[] = {Text(KQ_CONTAINER_EXTENSION), nullptr};
    info->name = Text("kqbitmapio");
    info->signature = signature;
    info->description = Text("Page container (first page)");
    info->mime_types = mimeTypes;
    info->extensions = extensions;
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = Text("MIT");
}

}  // extern "C"
