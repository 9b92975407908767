#pragma once
// Runs every test object of one executable in turn. Each test file adds its
// class with VELTRIX_TEST(ClassName); the executable's main() calls RunAllTests.
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

namespace testing_support {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

inline std::vector<TestFactory>& Registry() {
    static std::vector<TestFactory> factories;
    return factories;
}

struct Registrar {
    explicit Registrar(TestFactory f) { Registry().push_back(std::move(f)); }
};

inline int RunAllTests(int argc, char** argv) {
    int failed = 0;
    for (auto& make : Registry()) {
        auto test = make();
        failed += QTest::qExec(test.get(), argc, argv) != 0 ? 1 : 0;
    }
    return failed;
}

} // namespace testing_support

#define VELTRIX_TEST(Class)                                                                        \
    static testing_support::Registrar registrar_##Class(                                           \
        [] { return std::unique_ptr<QObject>(new Class); });
