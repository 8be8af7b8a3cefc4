/*
 * Captures the picture control into an RGB32 image, wraps its pixels in a PixelView for a filter
 * to work on, and shows progress and status text while it runs; endFilter puts the image back into
 * the control and hides the progress bar. applyFilter runs one chosen kernel over a whole image
 * with no progress shown.
 */
#include "filters/filter_canvas.h"

#include "runtime/controls.h"
#include "runtime/surface.h"

namespace filters {

namespace {
QImage captureOrEmpty(QWidget* picture)
{
    QImage image = picture ? rt::captureSurface(picture, QImage::Format_RGB32) : QImage();
    if (image.isNull())
        image = QImage(0, 0, QImage::Format_RGB32);
    return image;
}
} // namespace

FilterCanvas::FilterCanvas(const FilterTargets& targets)
    : targets_(targets)
    , picture_(targets.picture)
    , progress_(targets.progressBar)
    , status_(targets.statusBar)
    , image_(captureOrEmpty(targets.picture))
    , view_(reinterpret_cast<std::uint32_t*>(image_.bits()), image_.width(), image_.height(),
            image_.bytesPerLine() / 4)
{
    rt::setPosition(progress_, 0);
    rt::setVisible(progress_, true);
    rt::setStatusText(status_, 0, kFilterWaitText);
    rt::processPendingEvents();
}

void FilterCanvas::reportColumnDone(int x)
{
    const int w = surfaceWidth();
    // Column 50 of 200 gives 25; a zero width shows 100.
    const int position = w > 0 ? int(double(x) / double(w) * 100.0) : 100;
    rt::setPosition(progress_, position);
    rt::processPendingEvents();
}

void FilterCanvas::endFilter()
{
    if (picture_ && !image_.isNull() && image_.width() > 0)
        rt::paintedLayer(picture_).put(image_);
    rt::setVisible(progress_, false);
    rt::setStatusText(status_, 0, kFilterDoneText);
}

void FilterRunner::cancelFilters()
{
    applied_.clear();
    rt::redrawControl(targets_.picture);
}

namespace {
template <class Kernel>
void runWhole(QImage& image)
{
    PixelView view(reinterpret_cast<std::uint32_t*>(image.bits()), image.width(), image.height(),
                   image.bytesPerLine() / 4);
    Kernel kernel;
    // No progress to report for a whole image.
    runFilter(view, kernel, [](int) {});
}
} // namespace

void applyFilter(FilterKind kind, QImage& image)
{
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return;
    switch (kind) {
    case FilterKind::Blur:
        runWhole<Blur>(image);
        break;
    case FilterKind::Darken:
        runWhole<Darken>(image);
        break;
    case FilterKind::Yellow:
        runWhole<Yellow>(image);
        break;
    case FilterKind::Gray:
        runWhole<Gray>(image);
        break;
    }
}

} // namespace filters
