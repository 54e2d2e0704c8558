#pragma once
// A song's identity as a hash key: its location with the location's hash worked out once, so a
// lookup in a large library's tables hashes a number instead of every part of a URL. Two keys
// are equal exactly when their locations are.
#include <QHashFunctions>
#include <QUrl>
#include <cstddef>
#include <utility>

class SongKey {
public:
    SongKey() = default;
    // Implicit: a table keyed by songs can still be asked with a location (hashed then).
    SongKey(QUrl url) : m_hash(hashOf(url)), m_url(std::move(url)) { }

    const QUrl& url() const { return m_url; }
    size_t hash() const { return m_hash; }

    friend bool operator==(const SongKey& a, const SongKey& b)
    {
        // Copies of one location share its data: equal without comparing its parts.
        return a.m_hash == b.m_hash && (a.sharedData() == b.sharedData() || a.m_url == b.m_url);
    }
    friend bool operator!=(const SongKey& a, const SongKey& b) { return !(a == b); }
    friend size_t qHash(const SongKey& key, size_t seed = 0) noexcept { return qHash(key.m_hash, seed); }

private:
    // Every empty location is equal to every other, whether or not it holds data.
    static size_t hashOf(const QUrl& url) { return url.isEmpty() ? 0 : qHash(url); }
    const void* sharedData() const { return const_cast<QUrl&>(m_url).data_ptr(); }

    size_t m_hash = 0;
    QUrl m_url;
};
