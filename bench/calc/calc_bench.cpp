// Times the calculator core against `bc -l` on the same random expressions,
// then times the slowest 200-character inputs we know of.
//
//   cvn_bench_calc [count]   (default 10,000 expressions of 100 characters)
#include "cvn/tallyo/calculate.h"
#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/number.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <random>

using namespace cvn::tallyo;

namespace {

constexpr int DEFAULT_EXPRESSIONS = 10'000;
constexpr int EXPRESSION_LENGTH = 100;
constexpr int WORST_CASE_LENGTH = 200;
constexpr int RANDOM_WORST_CASES = 200;
// An odd count gives a true middle run: after sorting, times[50] has 50 runs on either side.
constexpr int REPEATS = 101;
// Each side runs this often; the fastest run counts, as the machine is shared.
constexpr int ROUNDS = 3;
// 1,000,000 ns is 1 ms. It is held against the slowest median, not the slowest call. The report at
// the end spells out "1 ms" as text, so a new bound needs new wording there too.
constexpr qint64 ANSWER_BOUND_NS = 1'000'000;
constexpr int MAX_OPEN_BRACKETS = 6;
// A fixed seed repeats the same expressions on each run with the same count. The timed set and the
// random worst cases draw from one generator, so another count also changes those worst cases.
constexpr uint64_t SEED = 0x5eed'ca1c;

// Random arithmetic that both bc and the calculator read: numbers without
// leading zeros or exponents, + - * / with blanks, and brackets.
class ExpressionSource {
public:
    explicit ExpressionSource(uint64_t seed) : random_(seed) {}

    // Draws candidates until one fits, then pads it, so the result has exactly `length`
    // characters. A candidate can overshoot because its stop test looks only at what is already
    // written.
    QString next(int length)
    {
        for (;;) {
            QString text = candidate(length);
            if (text.size() > length)
                continue;
            // Lengthen the last number to the exact length.
            const qsizetype last_digit = text.lastIndexOf(QRegularExpression(QStringLiteral("[0-9]")));
            // The last digit may sit before closing brackets, so the padding goes in right after
            // it, not at the end: 97 characters ending in "42))" get three more digits after the
            // 2. A text of the exact length gets none.
            text.insert(last_digit + 1, digits(length - int(text.size())));
            return text;
        }
    }

private:
    // Both bounds are inclusive.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // The result may start with 0, so callers put it behind a non-zero digit, a decimal point or
    // an existing number.
    QString digits(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QChar(u'0' + pick(0, 9));
        return text;
    }

    // The first digit is 1 to 9, which rules out leading zeros. The longest result has 9
    // characters: five digits, the point and three decimals. About one number in three gets a
    // fraction.
    QString number()
    {
        QString text = QChar(u'1' + pick(0, 8)) + digits(pick(0, 4));
        if (pick(0, 2) == 0)
            text += u'.' + digits(pick(1, 3));
        return text;
    }

    // Brackets open only before a number and close only after one, so each stopping point leaves a
    // valid expression once the open brackets are closed.
    QString candidate(int length)
    {
        static const QStringList operators = {" + ", " - ", " * ", " / "};
        QString text;
        int open = 0;
        for (;;) {
            while (open < MAX_OPEN_BRACKETS && pick(0, 3) == 0) {
                text += u'(';
                ++open;
            }
            text += number();
            while (open > 0 && pick(0, 2) == 0) {
                text += u')';
                --open;
            }
            // The sum is the length the text would have if it were closed now. For 100 it stops at
            // 88 or more. At 87 another round adds 3 for the operator, up to 9 for the number and
            // 2 for each new bracket pair, so two pairs reach at most 100 and three can exceed it.
            if (text.size() + open >= length - 12)
                break;
            text += operators[pick(0, 3)];
        }
        return text + QString(open, u')');
    }

    std::mt19937_64 random_;
};

struct Outcome {
    int values = 0;
    int refusals = 0;
    qint64 text_size = 0;  // keeps the work observable
};

// Formatting is part of the timed work, and a CalculationError from either step counts as a
// refusal. Each call that returns adds exactly one to values or refusals.
void evaluate(const QString& expression, Outcome& outcome)
{
    try {
        outcome.text_size += display(calculate(expression), 8).size();
        ++outcome.values;
    } catch (const CalculationError& error) {
        outcome.text_size += error.message().size();
        ++outcome.refusals;
    }
}

// Runs bc once over all expressions; the elapsed nanoseconds, or -1.
qint64 time_bc(const QStringList& expressions, int& answers)
{
    QTemporaryFile input;
    if (!input.open())
        return -1;
    input.write((expressions.join(u'\n') + u'\n').toLatin1());
    // bc opens the file by name, so buffered text must reach it first or bc would read a cut-off
    // input.
    input.flush();
    QProcess bc;
    bc.setStandardInputFile(input.fileName());
    QElapsedTimer timer;
    // Started before the process, so the time includes launching bc as well as its calculations.
    timer.start();
    bc.start(QStringLiteral("bc"), {QStringLiteral("-l"), QStringLiteral("-q")});
    // Waits without a time limit. A bc that cannot be started or that crashes gives -1; its exit
    // code is not looked at.
    if (!bc.waitForFinished(-1) || bc.exitStatus() != QProcess::NormalExit)
        return -1;
    const qint64 elapsed = timer.nsecsElapsed();
    // bc continues long results on a next line after a backslash.
    answers = 0;
    // A result spread over three lines counts once, since its first two lines end in a backslash.
    for (const QByteArray& line : bc.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty() && !line.endsWith('\\'))
            ++answers;
    }
    return elapsed;
}

QStringList worst_cases(ExpressionSource& source)
{
    QStringList cases = {
        QString(WORST_CASE_LENGTH, u'9'),
        "1/" + QString(198, u'7'),
        QString(99, u'9') + "/" + QString(100, u'7'),
        QString(100, u'9') + "*" + QString(99, u'9'),
        "9e999999+9e-999999-1e999999*1e-999999/7",
        "1e" + QString(198, u'9'),
        "1e-" + QString(95, u'9') + "+1e" + QString(96, u'9'),
        "0." + QString(197, u'0') + "1",
        QString(30, u'(') + QString(70, u'7') + "/3" + QString(30, u')') + "*" + QString(67, u'3'),
        QString(49, u'-') + "7/" + QString(148, u'3'),
    };
    // Each wrap adds three characters, so 66 wraps around the 7 give 199, the longest that stays
    // within 200.
    QString percents = "7";
    while (percents.size() + 3 <= WORST_CASE_LENGTH)
        percents = "(" + percents + ")%";
    cases << percents;
    QString divisions = "1";
    // 32 divisions bring the text to 65 characters; the slash and 134 nines below fill it to 200.
    for (int i = 0; i < 32; ++i)
        divisions += i % 2 ? "/3" : "/7";
    cases << divisions + "/" + QString(WORST_CASE_LENGTH - divisions.size() - 1, u'9');
    for (int i = 0; i < RANDOM_WORST_CASES; ++i)
        cases << source.next(WORST_CASE_LENGTH);
    return cases;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is no number converts to 0 and is raised to 1, which also keeps the division by
    // count below valid.
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : DEFAULT_EXPRESSIONS;

    ExpressionSource source(SEED);
    QStringList expressions;
    for (int i = 0; i < count; ++i)
        expressions << source.next(EXPRESSION_LENGTH);

    int bc_answers = 0;
    qint64 bc_ns = std::numeric_limits<qint64>::max();
    for (int round = 0; round < ROUNDS; ++round) {
        const qint64 elapsed = time_bc(expressions, bc_answers);
        if (elapsed < 0) {
            std::fprintf(stderr, "bc did not run\n");
            // 2 means that bc could not be timed, apart from the 1 for a missed goal.
            return 2;
        }
        bc_ns = std::min(bc_ns, elapsed);
    }

    Outcome outcome;
    qint64 tallyo_ns = std::numeric_limits<qint64>::max();
    QElapsedTimer timer;
    for (int round = 0; round < ROUNDS; ++round) {
        // Starting afresh each round makes the printed values and refusals add up to count, not to
        // three times that.
        outcome = Outcome();
        timer.start();
        for (const QString& expression : expressions)
            evaluate(expression, outcome);
        tallyo_ns = std::min(tallyo_ns, timer.nsecsElapsed());
    }

    std::printf("calculator: %d expressions of %d characters, best of %d runs\n", count, EXPRESSION_LENGTH, ROUNDS);
    std::printf("  bc -l      %9.1f ms  (%d answers)\n", bc_ns / 1e6, bc_answers);
    std::printf("  Tallyo     %9.1f ms  (%d values, %d refusals)  %.1f us per expression\n", tallyo_ns / 1e6,
                outcome.values, outcome.refusals, tallyo_ns / 1e3 / count);
    const double faster = double(bc_ns) / double(tallyo_ns);
    std::printf("  ratio      %9.2fx faster than bc  (goal: faster: %s)\n", faster, faster > 1.0 ? "met" : "MISSED");

    qint64 slowest_median = 0;
    qint64 slowest_call = 0;
    QString slowest_expression;
    const QStringList cases = worst_cases(source);
    for (const QString& expression : cases) {
        std::vector<qint64> times;
        for (int i = 0; i < REPEATS; ++i) {
            Outcome single;
            timer.restart();
            evaluate(expression, single);
            times.push_back(timer.nsecsElapsed());
        }
        std::sort(times.begin(), times.end());
        // The strict comparison keeps the first of several equal cases as the one reported.
        if (times[times.size() / 2] > slowest_median) {
            slowest_median = times[times.size() / 2];
            slowest_expression = expression;
        }
        slowest_call = std::max(slowest_call, times.back());
    }
    std::printf("200-character inputs: %lld cases x %d runs\n", static_cast<long long>(cases.size()), REPEATS);
    std::printf("  slowest median %7.1f us  (%s)\n", slowest_median / 1e3, qPrintable(slowest_expression.left(60)));
    std::printf("  slowest call   %7.1f us\n", slowest_call / 1e3);
    // Judging the median lets a single interrupted run pass; the slowest call is only printed.
    const bool within_bound = slowest_median < ANSWER_BOUND_NS;
    std::printf("  %s  (goal < 1 ms: %s)\n", within_bound ? "every case answers in under 1 ms" : "SLOWER THAN 1 ms",
                within_bound ? "met" : "MISSED");
    // The exit status is 0 only when both goals are met, so a calling script can tell.
    return within_bound && tallyo_ns < bc_ns ? 0 : 1;
}
