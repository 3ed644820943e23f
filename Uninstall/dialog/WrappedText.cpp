#include "Uninstall/dialog/WrappedText.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace {

// The label's own layout of its text, with its attributes, wrapped at `width`
// pixels when it is given.
PangoLayout* layoutAt(GtkLabel* label, int width = 0) {
    PangoLayout* layout =
        gtk_widget_create_pango_layout(GTK_WIDGET(label), gtk_label_get_text(label));
    pango_layout_set_attributes(layout, gtk_label_get_attributes(label));
    if (width > 0) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    return layout;
}

// Calls `visit` with the logical extents of each line of `layout`, in
// pixels: where it starts and ends down the layout, and its width.
template <typename Visit> void forEachLine(PangoLayout* layout, Visit visit) {
    PangoLayoutIter* line = pango_layout_get_iter(layout);
    do {
        PangoRectangle extents;
        pango_layout_iter_get_line_extents(line, nullptr, &extents);
        pango_extents_to_pixels(&extents, nullptr);
        visit(extents.y, extents.y + extents.height, extents.width);
    } while (pango_layout_iter_next_line(line));
    pango_layout_iter_free(line);
}

int tallestLine(PangoLayout* layout) {
    int tallest = 1;
    forEachLine(layout,
                [&](int top, int bottom, int) { tallest = std::max(tallest, bottom - top); });
    return tallest;
}

// Gives every line of the label the height of its tallest one: a line of
// Latin letters alone is lower than one that holds Chinese or Japanese, whose
// font is taller, and a scrolling area that shows whole lines needs one height.
void evenLines(GtkLabel* label, int width) {
    PangoLayout* layout = layoutAt(label, width);
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes,
                           pango_attr_line_height_new_absolute(tallestLine(layout) * PANGO_SCALE));
    gtk_label_set_attributes(label, attributes);
    pango_attr_list_unref(attributes);
    g_object_unref(layout);
}

} // namespace

void wrapAt(wxStaticText& text, int width) {
    const wxSize unwrapped = text.GetBestSize();
    const bool wraps = unwrapped.x > width;
    GtkLabel* label = GTK_LABEL(text.GetHandle());
    if (wraps) {
        gtk_label_set_line_wrap(label, TRUE);
        gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
    }
    evenLines(label, wraps ? width : 0);
    PangoLayout* layout = layoutAt(label, wraps ? width : 0);
    int layoutWidth = 0, layoutHeight = 0;
    pango_layout_get_pixel_size(layout, &layoutWidth, &layoutHeight);
    g_object_unref(layout);
    text.SetMinSize(wxSize(wraps ? width : unwrapped.x, std::max(layoutHeight, unwrapped.y)));
}

int widthOfCharacters(wxStaticText& text, int count) {
    // One line for each of the text's lines, unwrapped.
    PangoLayout* layout = layoutAt(GTK_LABEL(text.GetHandle()));
    long drawn = 0;
    forEachLine(layout, [&](int, int, int width) { drawn += width; });
    const char* characters = pango_layout_get_text(layout);
    const long lines = pango_layout_get_line_count(layout);
    const long shown = std::max(1L, g_utf8_strlen(characters, -1) - (lines - 1));
    g_object_unref(layout);
    return static_cast<int>(drawn * count / shown);
}

int lineHeight(wxStaticText& text) {
    PangoLayout* layout = layoutAt(GTK_LABEL(text.GetHandle()));
    const int height = tallestLine(layout);
    g_object_unref(layout);
    return height;
}

int wholeLinesWithin(wxStaticText& text, int width, int height) {
    PangoLayout* layout = layoutAt(GTK_LABEL(text.GetHandle()), width);
    int whole = 0;
    forEachLine(layout, [&](int, int bottom, int) {
        if (bottom <= height) {
            whole = bottom;
        }
    });
    g_object_unref(layout);
    return whole;
}
