#include "DesignScale.h"

#include <QGuiApplication>
#include <QLabel>
#include <QWidget>

#include <algorithm>

#include <cmath>

void PreferWholeScaleFactors()
{
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
}

double DesignScale(const QWidget* widget)
{
    return widget->logicalDpiY() / DesignDpi;
}

int Scaled(int designPixels, double scale)
{
    return static_cast<int>(std::lround(designPixels * scale));
}

namespace {

void ScaleChildren(QWidget* parent, double scale)
{
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        const QRect g = child->geometry();
        // Edges rather than sizes are scaled, so neighbours stay flush.
        const int left = Scaled(g.left(), scale), top = Scaled(g.top(), scale);
        const int right = Scaled(g.left() + g.width(), scale), bottom = Scaled(g.top() + g.height(), scale);
        child->setGeometry(left, top, right - left, bottom - top);
        ScaleChildren(child, scale);
    }
}

}  // namespace

void ScaleDesignGeometry(QWidget* root, double scale)
{
    root->resize(Scaled(root->width(), scale), Scaled(root->height(), scale));
    ScaleChildren(root, scale);
}

void FitLabelsToText(QWidget* root)
{
    for (QLabel* label : root->findChildren<QLabel*>()) {
        const QSize fit = label->sizeHint();
        label->resize(std::max(label->width(), fit.width()), std::max(label->height(), fit.height()));
    }
}
