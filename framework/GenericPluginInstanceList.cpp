/*
 * Keeps this library's instances as raw pointers behind one recursive lock, hands out instance
 * numbers from a counter, and looks instances up by index or name. New instances go to the front;
 * findByName re-sorts the whole list by compareNames before each search, so indexes given by at()
 * can change after any lookup by name.
 */
#include "framework/GenericPluginInstanceList.h"

#include <algorithm>
#include <cctype>

// Ignoring case ranks first, then length, and only then exact bytes: "ab" sorts before "ABC", and
// "ABC" before "abc" because 'A' is below 'a'. Zero results only for byte-identical names.
int GenericPluginInstanceList::compareNames(const std::string& a, const std::string& b) noexcept {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int exact = a.compare(b);
    return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}

void GenericPluginInstanceList::addFront(IGenericPluginInstance* instance) {
    ScopedLock guard(*this);
    instances_.insert(instances_.begin(), instance);
}

IGenericPluginInstance* GenericPluginInstanceList::findByName(const std::string& name) {
    ScopedLock guard(*this);
    // A search by halving needs the list in name order; sorting here keeps the answer right whatever
    // order additions left the list in.
    sortByName();
    // lower_bound yields the first name not below the key, which may differ from it in case alone.
    auto it = std::lower_bound(instances_.begin(), instances_.end(), name,
                               [](IGenericPluginInstance* p, const std::string& n) {
                                   return compareNames(p->instanceName(), n) < 0;
                               });
    // Because compareNames is zero only for exact equality, "abc" does not find "ABC".
    if (it != instances_.end() && compareNames((*it)->instanceName(), name) == 0) return *it;
    return nullptr;
}

IGenericPluginInstance* GenericPluginInstanceList::at(int32_t index) {
    ScopedLock guard(*this);
    if (index < 0 || index >= int32_t(instances_.size())) return nullptr;
    return instances_[size_t(index)];
}

int32_t GenericPluginInstanceList::count() {
    ScopedLock guard(*this);
    return int32_t(instances_.size());
}

int32_t GenericPluginInstanceList::drawNextNumber() {
    ScopedLock guard(*this);
    return nextNumber_++;
}

bool GenericPluginInstanceList::reserveNumber(int32_t n) {
    ScopedLock guard(*this);
    for (IGenericPluginInstance* p : instances_)
        if (p->hasInstanceNumber(n)) return false;
    // The counter only moves up: with the counter at 2, reserving 5 sets it to 6, and reserving 1
    // afterwards leaves it at 6.
    if (nextNumber_ < n + 1) nextNumber_ = n + 1;
    return true;
}

void GenericPluginInstanceList::sortByName() {
    ScopedLock guard(*this);
    std::stable_sort(instances_.begin(), instances_.end(),
                     [](IGenericPluginInstance* a, IGenericPluginInstance* b) {
                         return compareNames(a->instanceName(), b->instanceName()) < 0;
                     });
}

bool GenericPluginInstanceList::remove(IGenericPluginInstance* instance) {
    ScopedLock guard(*this);
    // Every copy of the pointer is removed; the result reports whether the list is now empty, even
    // when the pointer was absent.
    instances_.erase(std::remove(instances_.begin(), instances_.end(), instance), instances_.end());
    return instances_.empty();
}
