#pragma once
// Registration of QtTest classes with the view test main: one program per test folder runs
// every class it registers, in registration order.
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace ViewTests {

using Factory = std::function<std::unique_ptr<QObject>()>;

struct Registration {
    const char* name;
    Factory make;
};

std::vector<Registration>& registry();

struct Registrar {
    Registrar(const char* name, Factory make) { registry().push_back({ name, std::move(make) }); }
};

} // namespace ViewTests

#define TRESSOM_VIEW_TEST(Class) \
    static ViewTests::Registrar registrar_##Class(#Class, [] { return std::unique_ptr<QObject>(new Class); });
