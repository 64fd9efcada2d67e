/*
 * Keeps the latest image with its target rectangle and drawing flags, and asks for a repaint
 * whenever they change. paintEvent fills only the background around the target, then draws the
 * image as a straight copy or scaled, turned when asked.
 */
#include "display/PicturePane.h"

#include <QPainter>
#include <QRegion>

CPicturePane::CPicturePane(QWidget* parent, QColor background)
    : QWidget(parent), m_background(background) {
    // An opaque pane is not cleared by Qt before painting, so each paint must cover every pixel
    // itself, which both branches of paintEvent do.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPicturePane::SetImage(const QImage& image, QRect target, bool turned, bool smooth) {
    m_image = image;
    m_target = target;
    m_turned = turned;
    m_smooth = smooth;
    update();
}

void CPicturePane::Clear() {
    m_image = QImage();
    update();
}

void CPicturePane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect target = m_target.isNull() ? rect() : m_target;
    if (m_image.isNull()) {
        painter.fillRect(rect(), m_background);
        return;
    }
    // Only the background the picture leaves free is filled.
    for (const QRect& free : QRegion(rect()).subtracted(QRegion(target))) {
        painter.fillRect(free, m_background);
    }
    if (!m_turned && m_image.size() == target.size()) {
        painter.drawImage(target.topLeft(), m_image);  // a plain copy, no scaling
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_smooth);
    painter.drawImage(target, m_turned ? m_image.mirrored(true, true) : m_image);
}
