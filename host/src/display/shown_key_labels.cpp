#include "host/shown_key_labels.h"

#include <mutex>

namespace host {
namespace {

std::mutex& labelsMutex()
{
    static std::mutex m;
    return m;
}

ShownKeyLabels& labelsStore()
{
    static ShownKeyLabels labels;
    return labels;
}

}  // namespace

void publishShownKeyLabels(const ShownKeyLabels& labels)
{
    std::lock_guard lock(labelsMutex());
    labelsStore() = labels;
}

ShownKeyLabels shownKeyLabels()
{
    std::lock_guard lock(labelsMutex());
    return labelsStore();
}

}  // namespace host
