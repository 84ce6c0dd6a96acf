/*
 * Replaces a QTabWidget's tab bar with a private QTabBar subclass that paints each caption
 * horizontally inside a strip on the west side. Every tab gets the same size: the height set
 * through setTabHeight and a strip width worked out from the widest caption. That width is
 * measured in bold and cached in m_widest, where -1 means measure again. Insertions widen the
 * cache, while removals and font changes clear it; a change of height also asks for new geometry,
 * because the width limit depends on it. VerticalTabWidget's setters reach the bar through
 * tabBar(), so they rely on the bar its constructor installs.
 */
#include "checklists/VerticalTabWidget.h"

#include <QEvent>
#include <QResizeEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

#include <algorithm>

namespace {

class HorizontalTextTabBar : public QTabBar
{
public:
    // Not expanding, so each tab keeps its size hint instead of being stretched to fill the strip.
    explicit HorizontalTextTabBar(QWidget* parent) : QTabBar(parent) { setExpanding(false); }

    void setTabHeight(int height)
    {
        m_tabHeight = height;
        // Every tab's size hint uses this height, so the layout has to ask for the hints again.
        updateGeometry();
    }
    void setMaxStripWidth(int width)
    {
        m_maxStripWidth = width;
        updateGeometry();
    }

protected:
    // All tabs share one size, whatever the index.
    QSize tabSizeHint(int) const override { return QSize(stripWidth(), m_tabHeight); }

    // The strip is as wide as the widest caption; measuring Thai text is costly, so the width is
    // kept and measured again only when captions or the font change.
    void tabInserted(int index) override
    {
        QTabBar::tabInserted(index);
        // A cache of -1 is rebuilt from every caption on the next stripWidth(), so only a valid
        // cache is widened here.
        if (m_widest >= 0)
            m_widest = std::max(m_widest, captionWidth(index));
    }
    void tabRemoved(int index) override
    {
        // The removed caption may have been the widest, so the width is measured again from the
        // captions that are left.
        m_widest = -1;
        QTabBar::tabRemoved(index);
    }
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange)
            m_widest = -1;
        QTabBar::changeEvent(event);
    }
    // The minimum equals the hint, so the bar never shrinks a tab below the common size.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    void resizeEvent(QResizeEvent* event) override
    {
        QTabBar::resizeEvent(event);
        if (event->size().height() != event->oldSize().height())
            updateGeometry(); // the strip's width follows its height
    }

    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        for (int i = 0; i < count(); ++i) {
            QStyleOptionTab tab;
            initStyleOption(&tab, i);
            const QString caption = tab.text;
            tab.text.clear(); // the style would write it turned on its side
            painter.drawControl(QStyle::CE_TabBarTabShape, tab);

            // The text box sits 10 pixels in from the tab's left edge, 5 from its right edge and 1
            // from the top and bottom.
            const QRect area = tab.rect.adjusted(TextPadding, 1, -TextPadding / 2, -1);
            QFont f = font();
            // Only the current tab's caption is bold, which is why captionWidth() measures every
            // caption in bold.
            f.setBold(i == currentIndex());
            painter.setFont(f);
            painter.setPen(palette().color(isTabEnabled(i) ? QPalette::Active : QPalette::Disabled,
                                           QPalette::WindowText));
            const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
            const QFontMetrics metrics(f);
            // A caption that fits when wrapped is drawn over several lines; otherwise it is drawn
            // on one line and cut with an ellipsis at the area's width.
            const bool fits = metrics.boundingRect(area, flags, caption).height() <= area.height();
            painter.save();
            // The clip keeps a long caption from spilling into the next tab, and save/restore
            // keeps the clip from carrying over to the following tab.
            painter.setClipRect(area);
            if (fits)
                painter.drawText(area, flags, caption);
            else
                painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                                 metrics.elidedText(caption, Qt::ElideRight, area.width()));
            painter.restore();
        }
    }

private:
    static constexpr int TextPadding = 10;

    int captionWidth(int index) const
    {
        QFont bold = font();
        bold.setBold(true);
        // Measured in bold for every tab, so the strip keeps its width when the current tab
        // changes.
        return QFontMetrics(bold).horizontalAdvance(tabText(index));
    }

    int stripWidth() const
    {
        if (m_widest < 0) {
            m_widest = 0;
            for (int i = 0; i < count(); ++i)
                m_widest = std::max(m_widest, captionWidth(i));
        }
        // Narrower than high: the style puts the scroll arrows of a strip wider than its height
        // at the side, as for tabs across the top, and the tabs then scroll out of sight.
        const int limit =
            height() > 100 ? std::min(m_maxStripWidth, height() - 1) : m_maxStripWidth;
        // Example: a widest caption of 250 gives 270; with m_maxStripWidth at 300 and a height of
        // 200, the limit is 199, so the strip is 199 wide. A caption of 50 gives 70, which is
        // raised to the floor of 100.
        return std::clamp(m_widest + 2 * TextPadding, 100, limit);
    }

    int m_tabHeight = 25;
    int m_maxStripWidth = 300;
    // Starts at 0, which is a valid cache for an empty bar, so the first insertions widen it
    // without a full measure.
    mutable int m_widest = 0;
};

} // namespace

VerticalTabWidget::VerticalTabWidget(QWidget* parent) : QTabWidget(parent)
{
    // Installed first; both setters below cast tabBar() to this type.
    setTabBar(new HorizontalTextTabBar(this));
    setTabPosition(QTabWidget::West);
}

void VerticalTabWidget::setTabHeight(int height)
{
    static_cast<HorizontalTextTabBar*>(tabBar())->setTabHeight(height);
}

void VerticalTabWidget::setMaxStripWidth(int width)
{
    static_cast<HorizontalTextTabBar*>(tabBar())->setMaxStripWidth(width);
}

int VerticalTabWidget::addPage(QWidget* page, const QString& caption)
{
    const int index = addTab(page, caption);
    // A long caption may be wrapped or cut short in the strip, so the tooltip shows it in full.
    setTabToolTip(index, caption);
    return index;
}
