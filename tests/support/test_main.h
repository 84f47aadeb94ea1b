// The main() of every test: an isolated environment, then QtTest.
#pragma once

#include "support/test_environment.h"

#include <QApplication>
#include <QTest>

// The environment comes first because Qt reads QT_QPA_PLATFORM while the application object is
// built. The test object is declared after the application, so it is destroyed before it, while Qt
// is still up for any widgets it holds.
#define CVN_TEST_MAIN(TestClass)                                  \
    int main(int argc, char** argv)                               \
    {                                                             \
        cvn::test::isolate_environment();                         \
        QApplication app(argc, argv);                             \
        app.setAttribute(Qt::AA_Use96Dpi, true);                  \
        TestClass test;                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                \
        return QTest::qExec(&test, argc, argv);                   \
    }
