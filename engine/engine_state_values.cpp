#include "engine/engine_state_values.h"

#include "engine/engine_page.h"
#include "engine/trend_graph.h"

namespace {

// The span of a new trend graph (its window is the last 480 samples).
constexpr std::int16_t kNewTrendSpan = 480;

}  // namespace

std::int16_t trendSpan()
{
    const EnginePage* page = gEnginePage;
    return page && page->egtTrend ? page->egtTrend->span() : kNewTrendSpan;
}

void setTrendSpan(std::int16_t span)
{
    EnginePage* page = gEnginePage;
    if (!page) return;
    if (page->egtTrend) page->egtTrend->setSpan(span);
    if (page->chtTrend) page->chtTrend->setSpan(span);
}
