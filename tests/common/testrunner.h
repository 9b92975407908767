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

// Test functions named on the command line run in the class that has them;
// a class with none of them is skipped.
inline int RunAllTests(int argc, char** argv) {
    int failed = 0;
    for (auto& make : Registry()) {
        auto test = make();
        const QMetaObject* meta = test->metaObject();
        std::vector<char*> args{argv[0]};
        bool named = false;
        for (int i = 1; i < argc; ++i) {
            const QByteArray arg(argv[i]);
            if (arg.startsWith('-') || (i > 1 && QByteArray(argv[i - 1]).startsWith('-') &&
                                        QByteArray(argv[i - 1]) != "-silent")) {
                args.push_back(argv[i]);
                continue;
            }
            named = true;
            const QByteArray name = arg.left(arg.indexOf(':'));
            if (meta->indexOfMethod(name + "()") >= 0) args.push_back(argv[i]);
        }
        if (named && args.size() == 1) continue;
        failed += QTest::qExec(test.get(), static_cast<int>(args.size()), args.data()) != 0 ? 1 : 0;
    }
    return failed;
}

} // namespace testing_support

#define VELTRIX_TEST(Class)                                                                        \
    static testing_support::Registrar registrar_##Class(                                           \
        [] { return std::unique_ptr<QObject>(new Class); });
