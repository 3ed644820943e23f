/*
 * Measures a label's text with Pango layouts made from its own GTK widget, so the sizes follow the
 * font it is drawn in; the wrapping function then fixes the measured size as the text's minimum
 * size.
 */
#include "Uninstall/dialog/WrappedText.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace {

// The label's own layout of its text, wrapped at `width` pixels when it is
// given.
PangoLayout* layoutAt(GtkLabel* label, int width = 0) {
    // The caller owns the returned layout and must unref it.
    PangoLayout* layout =
        gtk_widget_create_pango_layout(GTK_WIDGET(label), gtk_label_get_text(label));
    if (width > 0) {
        // Pango counts in fractions of a pixel, PANGO_SCALE to each.
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    return layout;
}

} // namespace

void wrapAt(wxStaticText& text, int width) {
    const wxSize unwrapped = text.GetBestSize();
    if (unwrapped.x <= width) {
        text.SetMinSize(unwrapped);
        return;
    }
    GtkLabel* label = GTK_LABEL(text.GetHandle());
    gtk_label_set_line_wrap(label, TRUE);
    gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
    PangoLayout* layout = layoutAt(label, width);
    int layoutWidth = 0, layoutHeight = 0;
    pango_layout_get_pixel_size(layout, &layoutWidth, &layoutHeight);
    g_object_unref(layout);
    // The height never falls below that of the unwrapped text.
    text.SetMinSize(wxSize(width, std::max(layoutHeight, unwrapped.y)));
}

int lineHeight(wxStaticText& text) {
    PangoLayout* layout = layoutAt(GTK_LABEL(text.GetHandle()));
    PangoLayoutIter* line = pango_layout_get_iter(layout);
    int top = 0, bottom = 0;
    pango_layout_iter_get_line_yrange(line, &top, &bottom);
    pango_layout_iter_free(line);
    g_object_unref(layout);
    // At least 1, even when the range rounds to 0 pixels.
    return std::max(1, PANGO_PIXELS(bottom - top));
}
