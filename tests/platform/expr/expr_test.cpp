// Expressions against a small table: values and types of a table of texts
// (the family's traps), TYPE, macros, assignment to fields, variables,
// blocks, errors and their handler's answers, and a table changing under a
// compiled expression.
#include "platform/expr/expr.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "platform/value/convert.h"
#include "platform/value/valueset.h"
#include "support/testenv.h"

namespace dovrel {
namespace {

// "C:text", "N:<STR of it>", "D:<DTOS>", "L:.T.", "M:text", "U:", "B:", "A:n".
std::string show(const Value& v) {
    // The type letter goes into the text, so a single string comparison checks type and value
    // together. STR(42) gives "C:        42" while LEN(NAME) gives "N:        20": a number
    // returned where a text was due fails even when the digits agree.
    std::string t(1, v.typeLetter());
    t += ':';
    switch (v.type) {
        case VType::Char:
        case VType::Memo: return t + v.s;
        // STR without a width uses the value's own width and decimals, so these are compared too.
        // 10/4 must show as 2.50 right-aligned in 13 places, and a result of 2.5 with another
        // number of decimals would fail.
        case VType::Num: return t + STR(v);
        case VType::Date: return t + dateToDtos(v.date);
        case VType::Logic: return t + (v.l ? ".T." : ".F.");
        case VType::Array: return t + std::to_string(v.arr ? v.arr->size() : 0);
        default: return t;
    }
}

// Fixture that gives each test a fresh PEOPLE table with two records, standing on the first, and
// an error block that records what it is given. Settings, open areas and the error block are
// shared by the whole program, so SetUp resets them before a test and TearDown after it; a test
// may change settings without putting them back.
class Expr : public ::testing::Test {
protected:
    void SetUp() override {
        installExpressionServices();
        resetValueSettings();
        DBCLOSEALL();
        // ERRORBLOCK hands back the block that was in force, which TearDown needs. The new block
        // captures this, so it must be taken out again before the fixture is destroyed. It reads
        // answer at the time of the error, which lets a test change the reply between two
        // evaluations.
        previous_ = ERRORBLOCK([this](ErrorObject& e) {
            errors.push_back(e);
            return answer;
        });
        path_ = (dir_ / "people.dbf").string();
        // The order and sizes matter beyond this line: add() writes by position 1 to 7, and the
        // expected texts follow from the widths. AMOUNT with 8 places and 2 decimals makes STR
        // give "    3.50"; NAME with 20 places makes LEN(NAME) 20 whatever is stored.
        std::vector<FieldSpec> s = {{"NAME", 'C', 20, 0}, {"CITY", 'C', 15, 0}, {"AMOUNT", 'N', 8, 2},
                                    {"QTY", 'N', 5, 0},   {"BORN", 'D', 8, 0},  {"ACTIVE", 'L', 1, 0},
                                    {"NOTES", 'M', 10, 0}};
        ASSERT_TRUE(DBCREATE(path_, s));
        ASSERT_TRUE(DBUSEAREA(false, "", path_, "PEOPLE", false));
        add("SMITH JOHN", "Berlin", 3.5, 42, dateFromYmd(1970, 5, 17), true, "likes tea");
        // The second record holds the empty cases: day number 0 is the blank date, ACTIVE is false
        // and the memo has no text.
        add("JONES ANN", "Rome", 612.25, 7, 0, false, "");
        // add() leaves the appended record current, so the table has to go back to record 1, where
        // the tests expect SMITH JOHN.
        DBGOTOP();
    }
    void TearDown() override {
        DBCLOSEALL();
        ERRORBLOCK(previous_);
        resetValueSettings();
    }
    // Appends a record to the selected area and fills it by field position, so it only suits a
    // table laid out like PEOPLE. The new record stays current afterwards.
    void add(const char* name, const char* city, double amount, double qty, int32_t born, bool active,
             const char* notes) {
        DBAPPEND();
        FIELDPUT(1, Value::chr(name));
        FIELDPUT(2, Value::chr(city));
        FIELDPUT(3, Value::num(amount));
        FIELDPUT(4, Value::num(qty));
        FIELDPUT(5, Value::dateOf(born));
        FIELDPUT(6, Value::logic(active));
        FIELDPUT(7, Value::memo(notes));
    }

    // Copies of the errors in the order they were raised. A test that goes through several failing
    // texts clears the list before each one, so that front() or the size belongs to that text
    // alone.
    std::vector<ErrorObject> errors;
    // The reply the error block gives to the next error. By default the operation takes its own
    // way out: a zero divide yields 0 and the other errors tested here end in a Break.
    ErrorAnswer answer = ErrorAnswer::byDefault();
    test::TempDir dir_;
    std::string path_;

private:
    ErrorBlock previous_;
};

// Each text runs on record 1 with the default settings. Some results turn on padding: UPPER(CITY)
// $ 'BERLIN PARIS' is false because CITY carries its blanks up to 15 places, and true once
// trimmed. "=" compares only as far as the right side reaches, so 'SMITH' = 'SM' holds and 'SM' =
// 'SMITH' does not. The expected value is a std::string rather than a char pointer because one
// result ends in a zero byte, which has to count in the comparison.
TEST_F(Expr, ValuesAndTypesOfTheFamilysTraps) {
    struct Case {
        const char* text;
        std::string value;
    } cases[] = {
        // STR default widths
        {"STR(AMOUNT)", "C:    3.50"},
        {"STR(QTY)", "C:   42"},
        {"STR(10/3)", "C:         3.33"},
        {"STR(1.5*2)", "C:         3.0"},
        {"STR(-7)", "C:        -7"},
        {"STR(42)", "C:        42"},
        {"STR(AMOUNT + 1)", "C:         4.50"},
        {"STR(YEAR(BORN))", "C: 1970"},
        {"STR(MONTH(BORN))", "C:  5"},
        {"STR(RECNO())", "C:      1"},
        {"STR(3.14159, 6, 2)", "C:  3.14"},
        {"STR(2.5, 3)", "C:  3"},
        {"STR(12345, 3)", "C:***"},
        {"10/4", "N:         2.50"},
        {"-AMOUNT", "N:   -3.50"},
        // dates
        {"DTOC(CTOD(''))", "C:  /  /  "},
        {"DTOC(CTOD('12/31/99'))", "C:12/31/99"},
        {"DTOS(CTOD('01/02/05'))", "C:19050102"},
        {"DTOC(BORN)", "C:05/17/70"},
        {"BORN + 30", "D:19700616"},
        {"30 + BORN", "D:19700616"},
        {"BORN - 17", "D:19700430"},
        {"STOD('20240301') - STOD('20240101')", "N:        60"},
        {"STOD('20240301') - 1", "D:20240229"},
        {"CTOD('') + 5", "D:        "},
        {"EMPTY(CTOD(''))", "L:.T."},
        // = versus ==, trailing blanks, empty right sides, $
        {"'SMITH' = 'SM'", "L:.T."},
        {"'SM' = 'SMITH'", "L:.F."},
        {"'SMITH' = ''", "L:.T."},
        {"'SMITH' == ''", "L:.F."},
        {"'AB ' = 'AB'", "L:.T."},
        {"'AB' = 'AB '", "L:.F."},
        {"'AB ' == 'AB'", "L:.F."},
        {"'AB' == 'AB'", "L:.T."},
        {"'SMITH' != 'SM'", "L:.F."},
        {"'SMITH' <> 'X'", "L:.T."},
        {"'SMITH' # 'SM'", "L:.F."},
        {"NAME = 'SM'", "L:.T."},
        {"NAME == 'SMITH JOHN'", "L:.F."},
        {"TRIM(NAME) == 'SMITH JOHN'", "L:.T."},
        {"'ABC' < 'ABD'", "L:.T."},
        {"'ABC' >= 'AB'", "L:.T."},
        {"'B' $ 'ABC'", "L:.T."},
        {"'' $ 'ABC'", "L:.F."},
        {"UPPER(CITY) $ 'BERLIN PARIS'", "L:.F."},
        {"UPPER(TRIM(CITY)) $ 'BERLIN PARIS'", "L:.T."},
        // precedence
        {".NOT. 1 = 2", "L:.T."},
        {"! .T. .AND. .F.", "L:.F."},
        {".NOT. .F. .OR. .F.", "L:.T."},
        {".T. .OR. .F. .AND. .F.", "L:.T."},
        {"1 + 2 * 3", "N:         7"},
        {"(1 + 2) * 3", "N:         9"},
        {"2 ** 3 + 1", "N:         9.00"},
        {"7 % 4", "N:         3"},
        {"-2 + 5", "N:         3"},
        {"AMOUNT > 500 .AND. NAME = 'SM'", "L:.F."},
        {"AMOUNT < 500 .AND. NAME = 'SM'", "L:.T."},
        // IF and texts
        {"IF(1 > 2, [.T.], [.F.])", "C:.F."},
        {"IIF(QTY = 42, 'yes', 'no')", "C:yes"},
        {"IF(.T., 'a', 1)", "C:a"},
        {"'AB  ' - 'CD'", "C:ABCD  "},
        {"'AB' + \"CD\" + [EF]", "C:ABCDEF"},
        {"PADR(TRIM(NAME), 12, [ ]) + [|]", "C:SMITH JOHN  |"},
        {"PADL('7', 3, '0')", "C:007"},
        {"PADC('ab', 6, '*')", "C:**ab**"},
        {"PADR('abcdef', 3)", "C:abc"},
        {"SUBSTR('HELLO', 2, 3)", "C:ELL"},
        {"SUBS('HELLO', -3)", "C:LLO"},
        {"Dtoc(BORN)", "C:05/17/70"},
        {"LEFT(NAME, 3) + RIGHT('abc', 2)", "C:SMIbc"},
        {"LEN(NAME)", "N:        20"},
        {"AT('TH', NAME)", "N:         4"},
        {"RAT('N', NAME)", "N:        10"},
        {"STUFF('abcdef', 2, 3, 'XY')", "C:aXYef"},
        {"STRTRAN('a.b.c', '.', '--')", "C:a--b--c"},
        {"REPLICATE('ab', 3)", "C:ababab"},
        {"ASC(CHR(65))", "N:        65"},
        {"CHR(65 + 256) + CHR(EXP(1000))", std::string("C:A") + '\0'},
        {"TRANSFORM(EXP(1000), '9,999')", "C:*****"},
        {"TRANSFORM(0, '@Z 999')", "C:   "},
        {"TRANSFORM(3.14159, '99.99')", "C: 3.14"},
        {"STRZERO(QTY, 6)", "C:000042"},
        {"TRANSFORM(1234.5, '9,999.99')", "C:1,234.50"},
        {"TRANSFORM(5, '9,999')", "C:    5"},
        {"TRANSFORM(-5, '999')", "C: -5"},
        {"TRANSFORM(12345, '999')", "C:***"},
        {"TRANSFORM('abc', '@!')", "C:ABC"},
        {"TRANSFORM('abcd', '!-99')", "C:A-bc"},
        {"TRANSFORM(ACTIVE, 'Y')", "C:Y"},
        {"TRANSFORM(1234.5, '@E 9,999.99')", "C:1.234,50"},
        {"TRANSFORM(BORN, '@E')", "C:17/05/70"},
        {"TRANSFORM(5, '$$,$$9.99')", "C:$$$$$5.00"},
        {"TRANSFORM(1234, '**,**9')", "C:*1,234"},
        {"TRANSFORM(5, '@C 999')", "C:  5 CR"},
        {"TRANSFORM(-5, '@X 999')", "C:  5 DB"},
        {"TRANSFORM(5, '@X 999')", "C:  5"},
        {"ROUND(2.675, 2)", "N:         2.68"},
        {"INT(-3.7)", "N:        -3"},
        {"MOD(-1, 3)", "N:         2"},
        {"MAX(QTY, 50)", "N:        50"},
        {"MIN(BORN, STOD('20000101'))", "D:19700517"},
        {"ABS(-AMOUNT)", "N:    3.50"},
        {"SOUNDEX('Robert') + SOUNDEX('Tymczak')", "C:R163T522"},
        {"CDOW(STOD('20240315')) + ' ' + CMONTH(STOD('20240315'))", "C:Friday March"},
        {"DOW(STOD('20240317'))", "N:  1"},
        {"VALTYPE(NOTES) + VALTYPE(NIL) + VALTYPE({1,2}) + VALTYPE({|| 1})", "C:MUAB"},
        {"ISALPHA('a1') .AND. ISDIGIT('1a') .AND. ISUPPER('Ab') .AND. ISLOWER('aB')", "L:.T."},
        {"DESCEND('A') < DESCEND('B')", "L:.F."},
        {"EMPTY('  ') .AND. EMPTY(0) .AND. .NOT. EMPTY(NAME)", "L:.T."},
        {"VAL('12.5') * 2", "N:        25.0"},
        {"{10, 20, 30}[2]", "N:        20"},
        {"(1, 2, 'last')", "C:last"},
        {"NOTES", "M:likes tea"},
        {"ACTIVE .AND. RECNO() = 1 .AND. .NOT. EOF() .AND. .NOT. DELETED()", "L:.T."},
        {"LASTREC() + RECCOUNT()", "N:         4"},
        {"FIELDNAME(3) + ALIAS() + STR(FCOUNT(), 2) + STR(SELECT(), 2)", "C:AMOUNTPEOPLE 7 1"},
        {"FIELDGET(2)", "C:Berlin         "},
        {"PEOPLE->QTY + FIELD->QTY + _FIELD->QTY", "N:       126"},
        {"EVAL({|a, b| a * b}, 6, 7)", "N:        42"},
        {"EVAL(EVAL({|x| {|y| x + y}}, 10), 5)", "N:        15"},
        {"DVB_S(AMOUNT) + DVB_D(BORN) + DVB_L(ACTIVE) + DVB_M()", "C:    3.5005/17/70.T.  <memo>  "},
    };
    for (const Case& c : cases) {
        Value v;
        ErrorObject err;
        // The error is fetched into err instead of being left to a Break, so a failing case can be
        // reported with its text and cause.
        bool ok = tryEvalExpr(c.text, v, &err);
        ASSERT_TRUE(ok) << c.text << ": " << err.DESCRIPTIO.value_or("") << " " << err.OPERATION;
        EXPECT_EQ(show(v), c.value) << c.text;
    }
    // A right value is not enough: a zero divide, for one, goes on with 0 after calling the
    // handler. An empty list shows that no case got its result by way of an error.
    EXPECT_TRUE(errors.empty());
}

// With EXACT on, "=" ignores trailing blanks on either side but no longer accepts a mere
// beginning, so NAME = 'SMITH JOHN' holds in spite of the 20-place field and 'SMITH' = '' turns
// false. "==" is not affected and still counts the blanks.
TEST_F(Expr, ExactOnComparesWholeTextsIgnoringTrailingBlanks) {
    SETEXACT(true);
    struct Case {
        const char* text;
        bool value;
    } cases[] = {
        {"'SMITH' = 'SM'", false}, {"'AB ' = 'AB'", true},        {"'AB' = 'AB '", true},
        {"'SMITH' = ''", false},   {"NAME = 'SMITH JOHN'", true}, {"'AB ' == 'AB'", false},
    };
    for (const Case& c : cases) EXPECT_EQ(show(evalExpr(c.text)), c.value ? "L:.T." : "L:.F.") << c.text;
}

// Skipping once from the last record lands on the empty place after it. The columns must keep
// their widths there, 8 for the number, 8 for the date, 3 for the logical and 10 for the memo, so
// that a row drawn past the end still lines up with the others.
TEST_F(Expr, ColumnFunctionsGiveBlanksOnTheRecordAfterTheLast) {
    DBGOBOTTOM();
    DBSKIP(1);
    ASSERT_TRUE(DBEOF());
    EXPECT_EQ(show(evalExpr("DVB_S(AMOUNT) + '|' + DVB_D(BORN) + '|' + DVB_L(ACTIVE) + '|' + DVB_M() + '|'")),
              "C:        |        |   |          |");
}

// The browse's row texts (joins of padded columns) are built in place;
// they must give the very texts the general evaluation gives, which is
// reached here by reading every field through a block.
TEST_F(Expr, RowTextsAgreeWithTheGeneralEvaluation) {
    // Together with the two records from SetUp this makes five: record 3 has a name that fills its
    // field and negative numbers, record 4 is blank, and record 5 has numbers that take up the
    // full width of AMOUNT and QTY. The loop to 6 below depends on this count.
    add("ABCDEFGHIJKLMNOPQRST", "", -0.5, -3, dateFromYmd(1999, 12, 31), false, "x");
    DBAPPEND();  // every field blank
    add("", "Oslo", 99999.99, 99999, dateFromYmd(2024, 2, 29), true, "");
    // An @ marks a field name, so that one layout can be spelled in two ways. Besides ordinary
    // rows the layouts hold odd padding: widths of 0, -2 and 3.7, an empty fill text and one of
    // two characters, and padding inside padding.
    const char* layouts[] = {
        "padr(@NAME,25,[ ])+[ | ]+dvb_s(@AMOUNT)+[ | ]+dvb_d(@BORN)+[ | ]+dvb_l(@ACTIVE)+[ | ]+dvb_m()",
        "dvb_m()+[|]+padr(dvb_l(@ACTIVE),6,[ ])+[|]+padr(dvb_s(@QTY),9,[ ])+[|]+padr(dvb_d(@BORN),12,[ ])",
        "padr(@NAME,5)+padr(@CITY,0,[ ])+padr(@CITY,-2)+padr(@NAME,3.7,[*])+padr(@CITY,20,[])+[.]",
        "padr(@NAME,30,[-=])+[ ]+padr(trim(@NAME)+[,]+@CITY,40,[ ])",
        "dvb_s(@AMOUNT*@QTY)+[|]+dvb_s(@QTY+1)+[|]+dvb_s(-@AMOUNT)+[|]+dvb_d(@BORN+1)",
        "(@NAME-@CITY)+[|]+padr(@CITY-[x],18,[ ])+([a]+([b]+@CITY))+[|]+upper(@NAME+@CITY)",
        "padr(padr(@NAME,8,[.])+dvb_s(@QTY),16,[_])+space(2)+@CITY+str(@AMOUNT,9,2)",
        "padr(@NAME,10,[ ])+[ ]+dvb_s(@AMOUNT)+[ ]+dvb_l(@ACTIVE)+padr(@NOTES,12,[ ])",
    };
    // Turns each @NAME into NAME, or into EVAL({||NAME}) when field is "EVAL". A name runs as far
    // as the letters go, which is enough for the field names of this table but would cut short one
    // with a digit or an underscore.
    auto with = [](std::string t, const char* field) {
        std::string out;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] != '@') {
                out += t[i];
                continue;
            }
            size_t e = i + 1;
            while (e < t.size() && std::isalpha(static_cast<unsigned char>(t[e]))) ++e;
            std::string name = t.substr(i + 1, e - i - 1);
            out += field ? std::string(field) + "({||" + name + "})" : name;
            // The loop adds one itself, so this makes it go on at the first character after the
            // name. In "padr(@NAME,25" the @ is at 5 and the name at 6 to 9, so e is 10, i becomes
            // 9 and the comma comes next.
            i = e - 1;
        }
        return out;
    };
    for (const char* layout : layouts) {
        std::string fast = with(layout, nullptr), general = with(layout, "EVAL");
        // Compiled once, before the record loop, so that the same compiled form has to serve all
        // six positions. The second check in the loop compiles the text again on each record,
        // which catches anything fixed wrongly from the record current at compile time.
        CompileResult c = compileExpr(fast);
        ASSERT_TRUE(c) << fast;
        for (uint32_t r = 1; r <= 6; ++r) {
            DBGOTO(r);  // record 6 is the one after the last
            EXPECT_EQ(show(evalCompiled(*c.expr)), show(evalExpr(general))) << fast << " on record " << r;
            EXPECT_EQ(show(evalExpr(fast)), show(evalExpr(general))) << fast << " compiled anew, record " << r;
        }
    }
    EXPECT_TRUE(errors.empty());
}

// A numeric column is the field's own bytes when they already are the text
// STR gives; every other spelling of a number (written by other programs,
// the exponent form included) gives STR's text of the value read, when it
// fits the field; bytes that hold no number the field can show (the
// overflow mark, letters, a value too wide) show as stored.
TEST_F(Expr, NumberColumnsAgreeWithStrForEveryFormOfTheBytes) {
    std::string path = (dir_ / "nums.dbf").string();
    ASSERT_TRUE(DBCREATE(path, {{"NA", 'N', 8, 2}, {"NB", 'N', 5, 0}, {"NC", 'N', 3, 1}, {"ND", 'N', 19, 0}}));
    // The four texts are written one after another with nothing between them, so each must be
    // exactly as long as its field: 8, 5, 3 and 19 characters. A shorter or longer one would shift
    // the fields that follow it.
    struct Row {
        const char* a;
        const char* b;
        const char* c;
        const char* d;
        // clang-format off
    } rows[] = {
        {"    3.50", "   42", "1.5", "2345678901234567890"},
        {"   -3.50", "  -42", "-.5", " 123456789012345678"},
        {"   -0.00", "   -0", "0.0", "            1234567"},
        {"    0.00", "    0", " .5", "           -1234567"},
        {"    3.5 ", "00042", "-0 ", "                 -0"},
        {"   03.50", "4 2  ", "15 ", "0000000000000000001"},
        {"     .50", "     ", "   ", "                   "},
        {"    3,50", "99999", "9.9", "    999999999999999"},
        {"********", "   +4", "-9.", "   9999999999999999"},
        {"   +3.50", "  4.0", "1.0", "  -0000000000000001"},
        {" - 3.50 ", "-9999", "- 1", "1234567890123456789"},
        {"12345.67", "  1e3", "1.5", "        00000000000"},
        {"3.85e+03", "1.E+2", "2e0", " 3.85141393728e+008"},
        {"  1.5E-1", " 1e+9", "1e1", "-3.85141393728e+018"},
        {"-1234.56", "   -1", "-1.", "2345678901234.56789"},
    };
    // clang-format on
    ASSERT_TRUE(DBUSEAREA(true, "", path, "NUMS", false));
    // The records are first appended in the ordinary way, which gives the file its full length and
    // record count. The table is then closed before its bytes are overwritten and opened again
    // after, so that the area reads the new bytes.
    for (size_t i = 0; i < std::size(rows); ++i) DBAPPEND();
    DBCLOSEARE();
    {
        // The bytes stand in the records as other programs may have left them.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        unsigned char h[12];
        f.read(reinterpret_cast<char*>(h), sizeof h);
        // A DBF header keeps its own length in bytes 8 and 9 and the record length in bytes 10 and
        // 11, low byte first. Taking both from the file avoids assuming how large a header
        // DBCREATE writes.
        const size_t header = h[8] | (h[9] << 8), recLen = h[10] | (h[11] << 8);
        for (size_t i = 0; i < std::size(rows); ++i) {
            // The 1 steps over the deletion mark at the start of each record. A record here is 1 +
            // 8 + 5 + 3 + 19 = 36 bytes, so the row with index 2 is written from header + 73.
            f.seekp(static_cast<std::streamoff>(header + i * recLen + 1));
            f << rows[i].a << rows[i].b << rows[i].c << rows[i].d;
        }
        ASSERT_TRUE(f.good());
    }
    ASSERT_TRUE(DBUSEAREA(true, "", path, "NUMS", false));
    const char* columns[] = {"NA", "NB", "NC", "ND"};
    for (uint32_t r = 1; r <= std::size(rows); ++r) {
        DBGOTO(r);
        for (const char* col : columns) {
            // The added [|] makes the text a join, the form whose columns are built in place. The
            // general spelling passes the field through a block, so dvb_s is given a computed
            // value instead of a field.
            std::string fast = std::string("dvb_s(") + col + ")+[|]";
            std::string general = std::string("dvb_s(EVAL({||") + col + "}))+[|]";
            const int pos = FIELDPOS(col);
            const std::string bytes(currentArea().fieldBytes(pos));
            const std::string str = STR(FIELDGET(pos));
            NumericRead how;
            decodeNumericField(bytes.data(), static_cast<uint32_t>(bytes.size()), &how);
            // Two things must hold for STR's text to be expected: the bytes read as a number or as
            // blank, and the number fits the field. "1e1" in NC is 10.0, which needs four places
            // where there are three, so STR gives asterisks and the stored "1e1" is expected
            // instead.
            const bool showable =
                (how == NumericRead::Number || how == NumericRead::Blank) && str.find('*') == std::string::npos;
            EXPECT_EQ(show(evalExpr(fast)), "C:" + (showable ? str : bytes) + "|") << col << " on record " << r;
            // Where the stored bytes are expected, the two spellings are not compared, since the
            // block passes on the value read and not the bytes behind it.
            if (showable) {
                EXPECT_EQ(show(evalExpr(fast)), show(evalExpr(general))) << col << " on record " << r;
            }
        }
    }
    EXPECT_TRUE(errors.empty());
}

// Arguments of the wrong type still reach the handler as the calls' own
// errors, and a row longer than the text limit stops with "String overflow".
TEST_F(Expr, RowTextErrorsAreTheCallsOwn) {
    struct Case {
        const char* text;
        int gencode;
        const char* operation;
    } cases[] = {
        {"dvb_s(NAME)+[|]", EG_ARG, "DVB_S"},
        {"[|]+dvb_d(QTY)", EG_ARG, "DVB_D"},
        {"dvb_l(BORN)+NAME", EG_ARG, "DVB_L"},
        {"padr(NAME,CITY)+[|]", EG_ARG, "PADR"},
        {"padr(NAME,2000000)+[|]", EG_STROVERFLOW, "PADR"},
    };
    // Whether an evaluation ends in a Break is left open here. What counts is the first error
    // recorded, which must carry the name of the call that was given the bad argument and not that
    // of the "+" around it.
    for (const Case& k : cases) {
        errors.clear();
        try {
            evalExpr(k.text);
        } catch (const Break&) {
        }
        ASSERT_FALSE(errors.empty()) << k.text;
        EXPECT_EQ(errors.front().GENCODE, k.gencode) << k.text;
        EXPECT_EQ(errors.front().OPERATION, k.operation) << k.text;
    }
    errors.clear();
    // 600000 + 448576 is 1048576, exactly the limit of 2 to the power 20, and is still allowed.
    // The next line adds a single "|" to the same two pieces. Each piece fits by itself, so the
    // error has to come from "+" and not from PADR.
    EXPECT_EQ(evalExpr("padr(NAME,600000,[ ])+padr(CITY,448576,[ ])").s.size(), size_t{1} << 20);
    EXPECT_THROW(evalExpr("padr(NAME,600000,[ ])+[|]+padr(CITY,448576,[ ])"), Break);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].GENCODE, EG_STROVERFLOW);
    EXPECT_EQ(errors[0].OPERATION, "+");
}

// Apart from the plain type letters there are three answers to tell apart: "UE" for a text that
// does not compile, "U" for one whose names are unknown or whose operand types do not match, and
// "UI" for one that would have to assign or to call something TYPE does not run. V_NUM is declared
// in capitals and asked for in small letters, so the case of a name must not matter.
TEST_F(Expr, TypeOfTexts) {
    PrivateScope s;
    s.declare("V_NUM", Value::num(1));
    struct Case {
        const char* text;
        const char* type;
        // clang-format off
    } cases[] = {
        {"NAME", "C"},          {"NAMX", "U"},          {"NOTES", "M"},
        {"inkey() # 27", "UI"}, {"1 +", "UE"},          {"(1", "UE"},
        {"'abc", "UE"},         {"AMOUNT * 2", "N"},    {"BORN", "D"},
        {"ACTIVE", "L"},        {"{|| 1}", "B"},        {"{1}", "A"},
        {"NIL", "U"},           {"NAME + 1", "U"},      {"v_num", "N"},
        {"M->v_num", "N"},      {"x := 1", "UI"},       {"MYFUNC(1)", "UI"},
        {"EVAL({|| 1})", "UI"}, {"NOALIAS->NAME", "U"}, {"DTOS(BORN) + NAME", "C"},
        {"1 .AND. 2", "U"},     {"", "UE"},             {"IF(ACTIVE, 1, 2)", "N"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(TYPE(c.text), c.type) << '"' << c.text << '"';
    EXPECT_TRUE(errors.empty()) << "TYPE never reaches the error block";
}

// Each text would leave a trace if it were run: X would become 5 or 9, NAME would be overwritten,
// or the waiting key would be taken. The checks afterwards look for those traces one by one; the
// INKEY() among them takes the key itself, so it can be asked only once.
TEST_F(Expr, TypeChangesNothing) {
    PrivateScope s;
    s.declare("X", Value::num(1));
    pushKey('a');
    EXPECT_EQ(TYPE("X := 5"), "UI");
    EXPECT_EQ(TYPE("_FIELD->NAME := 'changed'"), "UI");
    EXPECT_EQ(TYPE("INKEY()"), "UI");
    EXPECT_EQ(TYPE("{|| X := 9}"), "B");
    EXPECT_EQ(memvarGet("X").n, 1);
    EXPECT_EQ(FIELDGET(1).s.substr(0, 5), "SMITH");
    EXPECT_EQ(INKEY(), 'a') << "the key is still waiting";
    EXPECT_EQ(RECNO(), 1u);
}

// Macros are replaced in the text before it is compiled, so a block contains the words of the
// variable and not a reference to it. This also works inside quotes. The numeric n is left
// standing as "&n", which does not compile, and so TYPE answers "UE" for it at the end.
TEST_F(Expr, MacroSubstitutionOfVariableTexts) {
    PrivateScope s;
    s.declare("while_cond", Value::chr("AMOUNT < 500 .AND. QTY > 10"));
    s.declare("fld", Value::chr("CITY"));
    s.declare("n", Value::num(3));
    EXPECT_EQ(expandMacros("{|| &while_cond .AND. inkey() # 27}"),
              "{|| AMOUNT < 500 .AND. QTY > 10 .AND. inkey() # 27}");
    EXPECT_EQ(expandMacros("&fld.+NAME"), "CITY+NAME") << "the closing point belongs to the macro";
    EXPECT_EQ(expandMacros("&n + &nothing"), "&n + &nothing") << "only character variables are substituted";
    EXPECT_EQ(expandMacros("'&fld'"), "'CITY'");
    auto b = compileBlock("{|| &while_cond .AND. inkey() # 27}");
    ASSERT_TRUE(b);
    // The block reads the keyboard through inkey(), so a key left over from earlier would decide
    // the result. With none waiting, record 1 meets both conditions (3.5 < 500 and 42 > 10) and
    // the block is true until Esc is pushed.
    clearTypeahead();
    EXPECT_EQ(show(b->eval({})), "L:.T.");
    pushKey(27);
    EXPECT_EQ(show(b->eval({})), "L:.F.") << "Esc waiting stops the run";
    EXPECT_EQ(TYPE("&fld"), "C");
    EXPECT_EQ(TYPE("&n"), "UE");
}

TEST_F(Expr, ReplaceBlockAssignsAFieldThroughFieldAlias) {
    PrivateScope s;
    s.declare("field_mvar", Value::chr("CITY"));
    s.declare("with_what", Value::chr("UPPER(TRIM(CITY)) + '!'"));
    auto b = compileBlock("{|| _FIELD->&field_mvar := &with_what}");
    ASSERT_TRUE(b);
    // After substitution the block reads _FIELD->CITY := UPPER(TRIM(CITY)) + '!'. DBEVAL runs it
    // on both records and moves the table while doing so, hence the DBGOTOP before reading. The
    // results are padded back to the 15 places of CITY.
    DBEVAL(b);
    DBGOTOP();
    EXPECT_EQ(FIELDGET(2).s, "BERLIN!        ");
    DBSKIP(1);
    EXPECT_EQ(FIELDGET(2).s, "ROME!          ");
    // Runs on record 2, where names without an alias reach the fields and a comma joins two
    // assignments in one text: 7 * 2 gives 14 and 612.25 + 1 gives 613.25.
    evalExpr("QTY := QTY * 2, AMOUNT += 1");
    EXPECT_EQ(FIELDGET(4).n, 14);
    EXPECT_DOUBLE_EQ(FIELDGET(3).n, 613.25);
}

// Scopes nest like the C++ blocks that hold them: a PrivateScope releases its variables when it is
// destroyed. The public P_COUNT is only hidden meanwhile, which is why it shows 1 again after the
// outer scope, while V_NEW goes with the inner scope although it was never declared there.
TEST_F(Expr, PrivateAndPublicVariables) {
    declarePublic("P_COUNT", Value::num(1));
    EXPECT_EQ(show(declarePublic("P_FLAG")), "L:.F.") << "a new public starts false";
    {
        PrivateScope outer;
        outer.declare("P_COUNT", Value::chr("hidden"));
        EXPECT_EQ(show(evalExpr("P_COUNT")), "C:hidden") << "a private hides the public";
        {
            PrivateScope inner;
            inner.declare("V_SEARCH", Value::chr("abc"));
            evalExpr("V_NEW := 5");  // undeclared: becomes the innermost scope's private
            EXPECT_EQ(show(evalExpr("V_SEARCH + STR(V_NEW, 2)")), "C:abc 5");
            Value& ref = *findMemvar("v_search");
            ref = Value::chr("edited");
            EXPECT_EQ(show(evalExpr("M->V_SEARCH")), "C:edited") << "references write the variable";
            inner.declare("V_SEARCH", Value::chr("again"));
            EXPECT_EQ(show(memvarGet("V_SEARCH")), "C:again");
        }
        EXPECT_FALSE(memvarExists("V_SEARCH")) << "released with its scope";
        EXPECT_FALSE(memvarExists("V_NEW"));
    }
    EXPECT_EQ(show(evalExpr("P_COUNT")), "N:         1");
    EXPECT_TRUE(releasePublic("P_COUNT"));
    EXPECT_TRUE(releasePublic("P_FLAG"));
    EXPECT_FALSE(memvarExists("P_COUNT"));
    EXPECT_THROW(memvarGet("P_COUNT"), Break);
}

// The two names agree in their first ten letters, ABCDEFGHIJ, and differ after them, so they name
// the same variable.
TEST_F(Expr, NamesAreSignificantToTenCharacters) {
    PrivateScope s;
    s.declare("ABCDEFGHIJKL", Value::num(1));
    EXPECT_EQ(show(evalExpr("abcdefghijXY")), "N:         1");
}

// Every case must raise exactly one error, so a failed operation may not set off a second one
// further on. In the two cases with REPLICATE('a', 1048576) that call is itself just within the
// limit; the 20 characters of NAME take the result over it, so the error names the operator.
TEST_F(Expr, RuntimeErrorsReachTheHandlerWhichMayAnswerWithANumber) {
    struct Case {
        const char* text;
        int gencode;
        const char* operation;
    } cases[] = {
        {"1 / 0", EG_ZERODIV, "/"},
        {"QTY % 0", EG_ZERODIV, "%"},
        {"1 + 'a'", EG_ARG, "+"},
        {"NAME * 2", EG_ARG, "*"},
        {"NOSUCHVAR", EG_NOVAR, "NOSUCHVAR"},
        {"NOSUCHFN(1)", EG_NOFUNC, "NOSUCHFN"},
        {"NOALIAS->NAME", EG_NOALIAS, "NOALIAS"},
        {"SUBSTR(1, 2)", EG_ARG, "SUBSTR"},
        {"{1, 2}[3]", EG_BOUND, "array access"},
        {"1 +* 2", EG_SYNTAX, "1 +* 2"},
        {"SPACE(2000000)", EG_STROVERFLOW, "SPACE"},
        {"PADR(NAME, 2000000)", EG_STROVERFLOW, "PADR"},
        {"NAME + REPLICATE('a', 1048576)", EG_STROVERFLOW, "+"},
        {"REPLICATE('a', 1048576) - NAME", EG_STROVERFLOW, "-"},
    };
    for (const Case& c : cases) {
        errors.clear();
        answer = ErrorAnswer::byDefault();
        bool broke = false;
        try {
            evalExpr(c.text);
        } catch (const Break& b) {
            broke = true;
            EXPECT_EQ(b.error.GENCODE, c.gencode) << c.text;
        }
        ASSERT_EQ(errors.size(), 1u) << c.text;
        const ErrorObject& e = errors[0];
        EXPECT_EQ(e.GENCODE, c.gencode) << c.text;
        EXPECT_EQ(e.SUBSYSTEM.value_or(""), "BASE") << c.text;
        EXPECT_EQ(e.OPERATION, c.operation) << c.text;
        EXPECT_TRUE(e.DESCRIPTIO.has_value()) << c.text;
        EXPECT_FALSE(e.CANRETRY) << c.text;
        EXPECT_EQ(broke, c.gencode != EG_ZERODIV) << c.text << ": only a zero divide has a default (0)";
    }
    errors.clear();
    // From here on the handler's number stands in for the failed operation and the rest of the
    // text goes on with it: 100 / 0 counts as 0, and adding 1 gives 1.00. The list was cleared
    // just before, so the three evaluations with a number must leave three errors.
    answer = ErrorAnswer::number(0);
    EXPECT_EQ(show(evalExpr("100 / 0 + 1")), "N:         1.00");
    answer = ErrorAnswer::number(7);
    EXPECT_EQ(evalExpr("AMOUNT / 0").n, 7);
    EXPECT_EQ(evalExpr("1 + 'a'").n, 7) << "an argument error takes the handler's number";
    EXPECT_EQ(errors.size(), 3u);
    answer = ErrorAnswer::retry();
    EXPECT_THROW(evalExpr("NOSUCHVAR"), Break) << "a retry that is not offered abandons";
}

// compileExpr reports through its result and leaves the error block alone, so a caller can try out
// a text quietly. compileBlock returns null for the same kind of text but raises the error as
// well.
TEST_F(Expr, CompileReportsSyntaxErrorsWithoutRaising) {
    for (const char* bad :
         {"", "1 +", "(1", "'abc", "{|| 1", "{|a b| a}", "1 2", ".X.", "a++", "&", "f(1,", "x :="}) {
        CompileResult r = compileExpr(bad);
        EXPECT_FALSE(r) << '"' << bad << '"';
        EXPECT_EQ(r.error.GENCODE, EG_SYNTAX) << '"' << bad << '"';
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(compileBlock("1 +"), nullptr);
    EXPECT_EQ(errors.size(), 1u) << "compileBlock raises the syntax error";
}

TEST_F(Expr, CompiledExpressionFollowsTheTableInTheSelectedArea) {
    CompileResult r = compileExpr("NAME = 'SM' .AND. QTY > 40");
    ASSERT_TRUE(r);
    EXPECT_TRUE(evalCompiled(*r.expr).l);
    DBSKIP(1);
    EXPECT_FALSE(evalCompiled(*r.expr).l);
    // Another table with the same names at other places, in the same area.
    std::string other = (dir_ / "other.dbf").string();
    ASSERT_TRUE(DBCREATE(other, {{"QTY", 'N', 3, 0}, {"X", 'C', 4, 0}, {"NAME", 'C', 6, 0}}));
    // Passing false reuses the area, so OTHER takes the place of PEOPLE. NAME moves from field 1
    // to 3 and QTY from 4 to 1; an expression that kept its old positions would read the wrong
    // fields. With "SMALL" and 99 both conditions hold.
    ASSERT_TRUE(DBUSEAREA(false, "", other, "OTHER", false));
    DBAPPEND();
    FIELDPUT(1, Value::num(99));
    FIELDPUT(3, Value::chr("SMALL"));
    EXPECT_TRUE(evalCompiled(*r.expr).l);
    // A table without those fields: the names are variables now.
    DBCLOSEARE();
    {
        // SMART also begins with SM, so it is QTY = 1 that makes the result false, which shows
        // that both names are now taken from the variables. Once the scope has ended there is
        // neither field nor variable, and the same expression raises EG_NOVAR.
        PrivateScope s;
        s.declare("NAME", Value::chr("SMART"));
        s.declare("QTY", Value::num(1));
        EXPECT_FALSE(evalCompiled(*r.expr).l);
    }
    EXPECT_THROW(evalCompiled(*r.expr), Break);
    EXPECT_EQ(errors.back().GENCODE, EG_NOVAR);
}

// CODE exists only in KEYS, so compiling while PEOPLE is selected works only if the compiler turns
// to the area it is given. Running the block is another matter: it uses whatever area is selected,
// so the test selects KEYS first. CODE is 4 places wide, hence the two blanks before the x.
TEST_F(Expr, KeyCompilerCompilesAgainstTheGivenArea) {
    std::string other = (dir_ / "keys.dbf").string();
    ASSERT_TRUE(DBCREATE(other, {{"CODE", 'C', 4, 0}}));
    ASSERT_TRUE(DBUSEAREA(true, "", other, "KEYS", false));
    DBAPPEND();
    FIELDPUT(1, Value::chr("K1"));
    int keysArea = SELECT();
    DBSELECTAR(1);
    auto block = keyCompiler()("CODE + 'x'", keysArea, "");
    ASSERT_TRUE(block);
    EXPECT_EQ(SELECT(), 1) << "the selected area is given back";
    DBSELECTAR(keysArea);
    EXPECT_EQ(show(block->eval({})), "C:K1  x");
    EXPECT_EQ(keyCompiler()("CODE +", keysArea, ""), nullptr);
    EXPECT_EQ(errors.back().GENCODE, EG_SYNTAX);
}

TEST_F(Expr, RegisteredFunctionsAndAbbreviations) {
    int calls = 0;
    registerFunction({"TWICE", 1, 1, true, false, VType::Num, [&calls](std::span<const Value> a) {
                          ++calls;
                          return Value::num(a[0].n * 2);
                      }});
    // TWIC is found as a shortened TWICE: 42 * 2 plus 1 * 2 is 86. The count of 2 shows that
    // compiling the text did not run the function, and it is taken before TYPE is asked.
    EXPECT_EQ(evalExpr("TWICE(QTY) + TWIC(1)").n, 86);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(TYPE("TWICE(1)"), "UI") << "a function registered from outside is not run by TYPE";
    EXPECT_EQ(findFunction("SUBS")->name, "SUBSTR");
    EXPECT_EQ(findFunction("DTOS")->name, "DTOS");
    EXPECT_EQ(findFunction("STR")->name, "STR");
    EXPECT_EQ(findFunction("STRZ")->name, "STRZERO");
    EXPECT_EQ(findFunction("STRT")->name, "STRTRAN");
    EXPECT_EQ(findFunction("ST"), nullptr) << "fewer than four letters name nothing but an exact name";
    EXPECT_EQ(findFunction("FIEL"), nullptr) << "FIELDGET or FIELDNAME: ambiguous";
    EXPECT_THROW(evalExpr("TWICE(1, 2)"), Break);
    EXPECT_EQ(errors.back().GENCODE, EG_ARG);
}

// FACT holds a block that calls itself through the variable's name, which is looked up when the
// block runs; 10 gives 3628800. A block with several expressions returns the last one, and an
// assignment to a parameter holds for those after it: a becomes 3, and 3 * 5 is 15.
TEST_F(Expr, BlocksWithParametersAndRecursion) {
    PrivateScope s;
    s.declare("FACT");
    evalExpr("FACT := {|n| IIF(n <= 1, 1, n * EVAL(FACT, n - 1))}");
    Value f;
    ErrorObject err;
    ASSERT_TRUE(tryEvalExpr("EVAL(FACT, 10)", f, &err)) << err.GENCODE << " " << err.OPERATION;
    EXPECT_EQ(show(f), "N:   3628800");
    auto b = compileBlock("{|a, b| a := a + 1, a * b}");
    ASSERT_TRUE(b);
    Value args[] = {Value::num(2), Value::num(5)};
    EXPECT_EQ(b->eval(args).n, 15);
    auto missing = compileBlock("{|a, b| VALTYPE(a) + VALTYPE(b)}");
    ASSERT_TRUE(missing);
    EXPECT_EQ(show(missing->eval(std::span<const Value>(args, 1))), "C:NU") << "missing arguments are NIL";
    auto line = compileBlock("{ || padr(NAME,22,[ ])+[|]+dvb_s(AMOUNT)}");
    ASSERT_TRUE(line);
    EXPECT_EQ(show(line->eval({})), "C:SMITH JOHN            |    3.50");
    auto plain = compileBlock("QTY * 2");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->eval({}).n, 84) << "a plain text becomes a block without parameters";
}

// B := A copies the reference and not the elements, so a write through B shows in A. A == B is
// true since both stand for one array.
TEST_F(Expr, ArraysAreSharedByReference) {
    PrivateScope s;
    s.declare("A", Value::array({Value::num(1), Value::num(2)}));
    evalExpr("B := A, B[1] := 'x'");
    EXPECT_EQ(show(evalExpr("A[1]")), "C:x");
    EXPECT_EQ(show(evalExpr("A == B")), "L:.T.");
}

}  // namespace
}  // namespace dovrel

namespace dovrel {
namespace {

// All three are compiled before the settings change. 10/3 consists of constants only, yet its text
// must not be fixed at compile time: with 4 decimals it grows from 13 to 15 places. With EXACT on,
// NAME = 'SMITH' no longer accepts SMITH as a beginning of SMITH JOHN.
TEST_F(Expr, SettingsApplyWhenACompiledExpressionRuns) {
    CompileResult date = compileExpr("DTOC(BORN)");
    CompileResult div = compileExpr("STR(10/3)");
    CompileResult cmp = compileExpr("NAME = 'SMITH'");
    ASSERT_TRUE(date && div && cmp);
    EXPECT_EQ(evalCompiled(*date.expr).s, "05/17/70");
    EXPECT_EQ(evalCompiled(*div.expr).s, "         3.33");
    EXPECT_TRUE(evalCompiled(*cmp.expr).l);
    SETDATEFMT("BRITISH");
    SETCENTURY(true);
    SETDECIMALS(4);
    SETEXACT(true);
    EXPECT_EQ(evalCompiled(*date.expr).s, "17/05/1970");
    EXPECT_EQ(evalCompiled(*div.expr).s, "         3.3333");
    EXPECT_FALSE(evalCompiled(*cmp.expr).l);
}

// Adding 0 turns the field into a computed value, so the same comparison is made once on the field
// and once on a number. The constants lie on, just beside and between values that two decimals can
// hold: 3.495 can equal no AMOUNT, and 0.001 must still separate a zero from the smallest positive
// amount.
TEST_F(Expr, NumericFieldComparisonsAgreeWithArithmeticOnes) {
    DBAPPEND();
    FIELDPUT(3, Value::num(-0.5));
    DBAPPEND();  // AMOUNT left blank
    const char* ops[] = {"=", "==", "<>", "<", "<=", ">", ">="};
    const char* constants[] = {"3.5", "3.49", "3.495", "612.25", "-0.5", "0", "-1", "500", "0.001"};
    for (uint32_t r = 1; r <= 4; ++r) {
        DBGOTO(r);
        for (const char* op : ops) {
            for (const char* c : constants) {
                std::string direct = std::string("AMOUNT ") + op + " " + c;
                std::string computed = std::string("(AMOUNT + 0) ") + op + " " + c;
                EXPECT_EQ(show(evalExpr(direct)), show(evalExpr(computed))) << direct << " on record " << r;
            }
        }
    }
}

// Tests of fields against constants joined by .AND. and .OR. give the same
// answer in either order (the cheaper runs first whichever is written
// first), on records where either side decides.
TEST_F(Expr, FieldTestsJoinedInEitherOrderAgree) {
    // These records add mixed outcomes: on record 3 the amount test AMOUNT > 500 and NAME = 'SMA'
    // are both true, while on record 4 the name matches 'SM' and the amount is blank. CITY = '' is
    // true on all of them, since an empty right side matches any text while EXACT is off.
    DBAPPEND();
    FIELDPUT(1, Value::chr("SMALL"));
    FIELDPUT(3, Value::num(600));
    DBAPPEND();
    FIELDPUT(1, Value::chr("SMITH"));  // AMOUNT left blank
    const char* tests[] = {"AMOUNT > 500", "NAME = 'SM'", "NAME = 'SMA'", "AMOUNT <= 3.5", "CITY = ''"};
    for (uint32_t r = 1; r <= LASTREC(); ++r) {
        DBGOTO(r);
        const bool third = evalExpr("NAME = 'S'").l;
        for (const char* a : tests) {
            for (const char* b : tests) {
                const bool x = evalExpr(a).l, y = evalExpr(b).l;
                for (bool isAnd : {true, false}) {
                    const char* join = isAnd ? " .AND. " : " .OR. ";
                    const std::string two = std::string(a) + join + b, three = two + join + "NAME = 'S'";
                    // The expected answer is joined in C++ from two separate evaluations, so it
                    // does not depend on how the expression orders its tests. Both inner loops go
                    // through the whole list, which brings each pair in both orders and each test
                    // joined with itself.
                    const bool want = isAnd ? x && y : x || y;
                    EXPECT_EQ(evalExpr(two).l, want) << two << " on record " << r;
                    EXPECT_EQ(evalExpr(three).l, isAnd ? want && third : want || third)
                        << three << " on record " << r;
                }
            }
        }
    }
}

// Both tables stay open, in areas of their own, and have the two fields at different positions and
// widths. Going back to area 1 at the end checks that running the block on OTHER has not left it
// tied to that layout.
TEST_F(Expr, BlockMadeForOneTableRunsOnAnother) {
    auto b = compileBlock("{|| TRIM(NAME) + STR(QTY, 3)}");
    ASSERT_TRUE(b);
    EXPECT_EQ(show(b->eval({})), "C:SMITH JOHN 42");
    std::string other = (dir_ / "other.dbf").string();
    ASSERT_TRUE(DBCREATE(other, {{"QTY", 'N', 4, 0}, {"NAME", 'C', 3, 0}}));
    ASSERT_TRUE(DBUSEAREA(true, "", other, "OTHER", false));
    DBAPPEND();
    FIELDPUT(1, Value::num(9));
    FIELDPUT(2, Value::chr("ab"));
    EXPECT_EQ(show(b->eval({})), "C:ab  9");
    DBSELECTAR(1);
    EXPECT_EQ(show(b->eval({})), "C:SMITH JOHN 42");
}

// A block that calls itself without end must finish with EG_COMPLEXITY, which the handler can see,
// instead of using up the stack.
TEST_F(Expr, RunawayTextsAndRecursionStopWithAnError) {
    PrivateScope s;
    s.declare("F");
    evalExpr("F := {|n| EVAL(F, n + 1)}");
    EXPECT_THROW(evalExpr("EVAL(F, 1)"), Break);
    EXPECT_EQ(errors.back().GENCODE, EG_COMPLEXITY);
    // A text that doubles at every level stops at the text limit, long
    // before memory runs out.
    s.declare("G");
    // G doubles its text n times: from 'a', 10 rounds give 2 to the power 10, or 1024 characters.
    // With 60 rounds the text reaches the limit of 1048576 after 20 and the next doubling fails,
    // so the text limit must be met before the limit on recursion.
    evalExpr("G := {|t, n| IIF(n > 0, EVAL(G, t + t, n - 1), LEN(t))}");
    EXPECT_EQ(evalExpr("EVAL(G, 'a', 10)").n, 1024);
    EXPECT_THROW(evalExpr("EVAL(G, 'a', 60)"), Break);
    EXPECT_EQ(errors.back().GENCODE, EG_STROVERFLOW);
    // The compiler has limits of its own: 300 nested brackets are refused, while 600 additions in
    // a row are accepted, because they do not nest in the text. The 2000 plus signs added last
    // make the text too much for it again.
    EXPECT_FALSE(compileExpr(std::string(300, '(') + "1" + std::string(300, ')')));
    std::string sum = "1";
    for (int i = 0; i < 600; ++i) sum += "+1";
    EXPECT_EQ(evalExpr(sum).n, 601) << "a long but flat text is fine";
    sum += std::string(2000, '+') + "1";
    EXPECT_FALSE(compileExpr(sum)) << "a text of thousands of symbols is refused";
}

}  // namespace
}  // namespace dovrel
