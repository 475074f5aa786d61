// An INI store as plain lists of strings, changed and searched the plain way: the first section
// by name, then its first pair by key, both found by a walk without regard to ASCII case; a
// removal moves the list's last entry into the place. The store's lookups, changes and text
// must agree with it.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/ascii_case.h"
#include "system/ini_store.h"

class IniModel {
public:
    using Pair = std::pair<std::string, std::string>;
    using Section = std::pair<std::string, std::vector<Pair>>;

    IniModel() = default;
    explicit IniModel(std::vector<Section> sections) : sections_(std::move(sections)) {}

    // The lists a load of the store made, to follow its changes from there.
    static IniModel copy_of(const IniStore& store) {
        std::vector<Section> sections;
        for (int32_t s = 0; s < store.sections.count; ++s) {
            const IniSection& section = store.sections.data[s];
            sections.push_back({section.name.text, {}});
            for (int32_t k = 0; k < section.pairs.count; ++k) {
                sections.back().second.push_back(
                    {section.pairs.data[k].key.text, section.pairs.data[k].value.text});
            }
        }
        return IniModel(std::move(sections));
    }

    // The value of key in the first section of that name, or null.
    const std::string* find(const std::string& section, const std::string& key) const {
        const int s = walk(sections_, section);
        if (s < 0) return nullptr;
        const std::vector<Pair>& pairs = sections_[size_t(s)].second;
        const int k = walk(pairs, key);
        return k < 0 ? nullptr : &pairs[size_t(k)].second;
    }

    // As ini_set: an empty value deletes the pair, an empty key the whole (first) section.
    void set(const std::string& section, const std::string& key, const std::string& value) {
        int s = walk(sections_, section);
        if (key.empty()) {
            if (s >= 0) remove_moving_last(&sections_, s);
            return;
        }
        if (s < 0) {
            sections_.push_back({section, {}});
            s = int(sections_.size()) - 1;
        }
        std::vector<Pair>& pairs = sections_[size_t(s)].second;
        const int k = walk(pairs, key);
        if (k >= 0 && !value.empty()) pairs[size_t(k)].second = value;
        if (k >= 0 && value.empty()) remove_moving_last(&pairs, k);
        if (k < 0 && !value.empty()) pairs.push_back({key, value});
    }

    // The text a write-back gives, which a load also reads back as these lists when every
    // section holds a pair.
    std::string text() const {
        std::string out;
        for (const Section& section : sections_) {
            out += "[" + section.first + "]\r\n";
            for (const Pair& pair : section.second) out += pair.first + "=" + pair.second + "\r\n";
        }
        return out;
    }

    const std::vector<Section>& sections() const { return sections_; }

private:
    template <typename T>
    static int walk(const std::vector<T>& list, const std::string& name) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (ascii_equal_nocase(list[i].first.c_str(), name.c_str())) return int(i);
        }
        return -1;
    }

    template <typename T>
    static void remove_moving_last(std::vector<T>* list, int i) {
        (*list)[size_t(i)] = std::move(list->back());
        list->pop_back();
    }

    std::vector<Section> sections_;
};
