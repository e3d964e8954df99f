// Weak references to engine objects: a Weak<T> reads as null once its node or component is gone,
// so game code can hold "the showcase car, or none" without dangling.
#pragma once

#include <memory>

namespace engine {

class Lifetime {
public:
    std::weak_ptr<const char> LifeToken() const { return token_; }

protected:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

private:
    std::shared_ptr<const char> token_ = std::make_shared<const char>(0);
};

template <class T>
class Weak {
public:
    Weak() = default;
    Weak(T* p) : p_(p) {  // NOLINT: implicit on purpose, `weak = node;`
        if (p) token_ = p->LifeToken();
    }
    T* Get() const { return token_.expired() ? nullptr : p_; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    void Reset() { *this = Weak(); }
    bool operator==(const T* p) const { return Get() == p; }

private:
    T* p_ = nullptr;
    std::weak_ptr<const char> token_;
};

}  // namespace engine
