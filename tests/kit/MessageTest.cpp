// BMessage: typed fields, their refusals, the flattened form and its reader.
#include <DataIO.h>
#include <Flattenable.h>
#include <Message.h>
#include <MessageDelivery.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A code of its own for Label items. TypeCode reports it and Unflatten demands it, so a field made
// by AddFlat has this type, and a find under another type is refused.
constexpr type_code kLabelType = FourCC('L', 'B', 'E', 'L');

// A variable-size flattenable: its text, without a terminator.
class Label : public BFlattenable {
public:
	Label() = default;
	explicit Label(std::string text) : fText(std::move(text)) { }

	// Items of one field may differ in length: the "Flat" row puts "left" (4 bytes) and "a right
	// label" (13 bytes) side by side.
	bool IsFixedSize() const override { return false; }
	type_code TypeCode() const override { return kLabelType; }
	ssize_t FlattenedSize() const override { return static_cast<ssize_t>(fText.size()); }
	status_t Flatten(void* buffer, ssize_t size) const override
	{
		// Checked before anything is copied, so a buffer that is too small stays untouched. A
		// larger one is fine, because just the text's own bytes are written.
		if (size < FlattenedSize())
			return B_BAD_VALUE;
		std::memcpy(buffer, fText.data(), fText.size());
		return B_OK;
	}
	status_t Unflatten(type_code code, const void* buffer, ssize_t size) override
	{
		// The type is checked before the assignment, so an object given bytes of another type
		// keeps its old text.
		if (code != kLabelType)
			return B_BAD_TYPE;
		// The length comes from `size` alone, as Flatten stores no terminator; a size of 0 gives
		// an empty label.
		fText.assign(static_cast<const char*>(buffer), static_cast<size_t>(size));
		return B_OK;
	}
	// MakeCase compares a found value with both of the row's values, so every value type in the
	// table needs an equality operator.
	bool operator==(const Label& other) const { return fText == other.fText; }

private:
	std::string fText;
};

// Message values compare by content.
struct MessageValue {
	BMessage message;
	bool operator==(const MessageValue& other) const { return message.HasSameData(other.message); }
};

// Field "n" is 7 in each value made here, so two values differ just by `what` and "text".
MessageValue MakeMessageValue(uint32 what, const char* text)
{
	MessageValue value;
	value.message.what = what;
	value.message.AddString("text", text);
	value.message.AddInt32("n", 7);
	return value;
}

std::vector<char> Flattened(const BMessage& message)
{
	// The buffer has exactly the size the message announces, so FlattenedSize and Flatten are
	// tested against each other wherever this helper runs.
	std::vector<char> bytes(static_cast<size_t>(message.FlattenedSize()));
	// An EXPECT, because the fatal ASSERT macros use a bare `return` and so cannot stand in a
	// function that returns a value.
	EXPECT_EQ(message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
	return bytes;
}

// An add of some type other than `type`.
status_t AddOtherType(BMessage& message, const char* name, type_code type)
{
	// For B_INT8_TYPE the item is an int16, for any other type an int8, so the result differs from
	// `type` in both branches.
	return type == B_INT8_TYPE ? message.AddInt16(name, 1) : message.AddInt8(name, 1);
}

// One row of the field-type table: every operation takes `which` (0 or 1) to
// pick one of the row's two distinct values.
struct FieldCase {
	const char* label;
	type_code type;
	// std::function hides the value type of the row, so that rows for rects, strings and messages
	// fit into one vector and share one test body.
	std::function<status_t(BMessage&, const char*, int)> add;
	std::function<status_t(BMessage&, const char*, int32, int)> replace;
	// Finds item `index` into an output preset to value `preset`; `holds`
	// receives which value the output holds afterwards (-1: neither).
	std::function<status_t(const BMessage&, const char*, int32, int preset, int* holds)> find;
	std::function<bool(const BMessage&, const char*, int32)> has;
};

// Ties two values of type T to the four operations of a row. The callables passed in work on a T;
// the ones stored in the row take 0 or 1 instead and look the value up.
template <typename T, typename Add, typename Replace, typename Find, typename Has>
FieldCase MakeCase(const char* label, type_code type, T first, T second, Add add, Replace replace,
    Find find, Has has)
{
	// The closures below capture this pointer by value, so copies of a row, and its three lambdas
	// among themselves, go on using the same two values after this function has returned.
	auto values = std::make_shared<std::vector<T>>();
	values->push_back(first);
	values->push_back(second);
	FieldCase result;
	result.label = label;
	result.type = type;
	result.add
	    = [=](BMessage& m, const char* name, int which) { return add(m, name, (*values)[which]); };
	result.replace = [=](BMessage& m, const char* name, int32 index, int which) {
		return replace(m, name, index, (*values)[which]);
	};
	result.find = [=](const BMessage& m, const char* name, int32 index, int preset, int* holds) {
		// The output starts as a known value, so that a find which writes nothing can be told from
		// one that writes. The type must be spelled T: for bool, indexing the vector gives a proxy
		// object, and `&out` would not be a bool pointer.
		T out = (*values)[preset];
		// The status is kept while `holds` is worked out, also after a failure. That lets the
		// caller check that a refused find left the preset in place.
		status_t status = find(m, name, index, &out);
		*holds = out == (*values)[0] ? 0 : (out == (*values)[1] ? 1 : -1);
		return status;
	};
	result.has = has;
	return result;
}

// Rows for the types whose add, find, replace and has share one shape; the
// row's type is that of its two values.
#define TYPED_CASE(Name, code, first, second)                                                      \
	MakeCase(                                                                                      \
	    #Name, code, first, second,                                                                \
	    [](BMessage& m, const char* n, const auto& v) { return m.Add##Name(n, v); },               \
	    [](BMessage& m, const char* n, int32 i, const auto& v) {                                   \
		    return m.Replace##Name(n, i, v);                                                       \
	    },                                                                                         \
	    [](const BMessage& m, const char* n, int32 i, auto* v) { return m.Find##Name(n, i, v); },  \
	    [](const BMessage& m, const char* n, int32 i) { return m.Has##Name(n, i); })

// These two exist for their addresses, which differ and stay valid for the whole run; the ints
// themselves are not read.
int gFirstTarget;
int gSecondTarget;

// Types with the plain Add, Replace, Find and Has shape use TYPED_CASE; the others spell out their
// calls. Each label becomes part of a test name, so labels must be unique and made of letters,
// digits or underscores.
std::vector<FieldCase> FieldCases()
{
	// Several numbers need the full width of their type, so that a narrowing shows. Cut to 32
	// bits, 0x123456789 would come back as 0x23456789, which is neither value of the row, and
	// `holds` would be -1.
	return {
	    TYPED_CASE(Rect, B_RECT_TYPE, BRect(1, 2, 30, 40), BRect(-5, 0.5f, 7, 8)),
	    TYPED_CASE(Point, B_POINT_TYPE, BPoint(3, 4), BPoint(-1.5f, 1e6f)),
	    TYPED_CASE(Double, B_DOUBLE_TYPE, 3.25, -1e300),
	    TYPED_CASE(Float, B_FLOAT_TYPE, 1.5f, -2.75f),
	    TYPED_CASE(Int64, B_INT64_TYPE, int64(INT64_MIN), int64(0x123456789)),
	    TYPED_CASE(Int32, B_INT32_TYPE, int32(INT32_MAX), int32(-77)),
	    TYPED_CASE(Int16, B_INT16_TYPE, int16(-300), int16(12345)),
	    TYPED_CASE(Int8, B_INT8_TYPE, int8(-128), int8(99)),
	    TYPED_CASE(Bool, B_BOOL_TYPE, true, false),
	    MakeCase<std::string>(
	        "String", B_STRING_TYPE, std::string("first"), std::string("a longer second"),
	        [](BMessage& m, const char* n, const std::string& v) {
		        // Passing c_str() picks the `const char*` overload. The "StdString" row below
		        // covers the overloads that take a std::string for add and find.
		        return m.AddString(n, v.c_str());
	        },
	        [](BMessage& m, const char* n, int32 i, const std::string& v) {
		        return m.ReplaceString(n, i, v.c_str());
	        },
	        [](const BMessage& m, const char* n, int32 i, std::string* v) {
		        // Starts as null so that the copy below can be skipped when the find hands out
		        // nothing; the preset in `v` then survives, as the refusal checks require.
		        const char* found = nullptr;
		        status_t status = m.FindString(n, i, &found);
		        if (found != nullptr)
			        *v = found;
		        return status;
	        },
	        [](const BMessage& m, const char* n, int32 i) { return m.HasString(n, i); }),
	    MakeCase<std::string>(
	        "StdString", B_STRING_TYPE, std::string(""), std::string("with\nnewline"),
	        [](BMessage& m, const char* n, const std::string& v) { return m.AddString(n, v); },
	        [](BMessage& m, const char* n, int32 i, const std::string& v) {
		        return m.ReplaceString(n, i, v.c_str());
	        },
	        [](const BMessage& m, const char* n, int32 i, std::string* v) {
		        // The message writes straight into the caller's string here, so this row also
		        // tests that a refused find leaves a std::string output alone.
		        return m.FindString(n, i, v);
	        },
	        [](const BMessage& m, const char* n, int32 i) { return m.HasString(n, i); }),
	    MakeCase<void*>(
	        "Pointer", B_POINTER_TYPE, static_cast<void*>(&gFirstTarget),
	        static_cast<void*>(&gSecondTarget),
	        [](BMessage& m, const char* n, void* v) { return m.AddPointer(n, v); },
	        [](BMessage& m, const char* n, int32 i, void* v) {
		        // The item is the pointer itself, not what it points to, hence the address of `v`
		        // and the size of a pointer.
		        return m.ReplaceData(n, B_POINTER_TYPE, i, &v, sizeof(v));
	        },
	        [](const BMessage& m, const char* n, int32 i, void** v) {
		        return m.FindPointer(n, i, v);
	        },
	        [](const BMessage& m, const char* n, int32 i) { return m.HasPointer(n, i); }),
	    MakeCase<std::vector<char>>(
	        "Data", B_RAW_TYPE, std::vector<char> {1, 2, 3}, std::vector<char> {0, 9, 8, 7, 6},
	        [](BMessage& m, const char* n, const std::vector<char>& v) {
		        // The field must be made variable-size: the two values have 3 and 5 bytes, and a
		        // fixed-size field refuses an item whose size differs from its first.
		        return m.AddData(n, B_RAW_TYPE, v.data(), static_cast<ssize_t>(v.size()), false);
	        },
	        [](BMessage& m, const char* n, int32 i, const std::vector<char>& v) {
		        return m.ReplaceData(n, B_RAW_TYPE, i, v.data(), static_cast<ssize_t>(v.size()));
	        },
	        [](const BMessage& m, const char* n, int32 i, std::vector<char>* v) {
		        const void* data = nullptr;
		        ssize_t size = 0;
		        status_t status = m.FindData(n, B_RAW_TYPE, i, &data, &size);
		        // The output is assigned on success alone, since after a refusal `data` may still
		        // be null and the preset has to stay. The bytes are copied out, so the found value
		        // does not depend on the message afterwards.
		        if (status == B_OK) {
			        const char* bytes = static_cast<const char*>(data);
			        v->assign(bytes, bytes + size);
		        }
		        return status;
	        },
	        [](const BMessage& m, const char* n, int32 i) { return m.HasData(n, B_RAW_TYPE, i); }),
	    MakeCase<Label>(
	        "Flat", kLabelType, Label("left"), Label("a right label"),
	        [](BMessage& m, const char* n, const Label& v) { return m.AddFlat(n, &v); },
	        [](BMessage& m, const char* n, int32 i, const Label& v) {
		        return m.ReplaceFlat(n, i, &v);
	        },
	        [](const BMessage& m, const char* n, int32 i, Label* v) { return m.FindFlat(n, i, v); },
	        [](const BMessage& m, const char* n, int32 i) {
		        // HasFlat takes an object besides the name and index; an empty Label is enough to
		        // bring the type code kLabelType.
		        Label probe;
		        return m.HasFlat(n, i, &probe);
	        }),
	    MakeCase<MessageValue>(
	        "Message", B_MESSAGE_TYPE, MakeMessageValue('frst', "one"),
	        MakeMessageValue('scnd', "two"),
	        [](BMessage& m, const char* n, const MessageValue& v) {
		        return m.AddMessage(n, &v.message);
	        },
	        [](BMessage& m, const char* n, int32 i, const MessageValue& v) {
		        return m.ReplaceMessage(n, i, &v.message);
	        },
	        [](const BMessage& m, const char* n, int32 i, MessageValue* v) {
		        return m.FindMessage(n, i, &v->message);
	        },
	        [](const BMessage& m, const char* n, int32 i) { return m.HasMessage(n, i); }),
	};
}

class FieldTypeTest : public testing::TestWithParam<FieldCase> { };

// Runs once for each row of FieldCases. "field" gets the values 0 and 1 in that order, and the
// checks name items by these numbers, so one body serves every type.
TEST_P(FieldTypeTest, AddFindReplaceRefuseAndFlatten)
{
	const FieldCase& row = GetParam();
	BMessage message('test');
	ASSERT_EQ(row.add(message, "field", 0), B_OK);
	ASSERT_EQ(row.add(message, "field", 1), B_OK);
	// A field that exists but has another type than the row's. It separates the B_BAD_TYPE
	// refusals from those for a name that is not there at all.
	ASSERT_EQ(AddOtherType(message, "other", row.type), B_OK);

	type_code type = 0;
	int32 count = 0;
	ASSERT_EQ(message.GetInfo("field", &type, &count), B_OK);
	EXPECT_EQ(type, row.type);
	EXPECT_EQ(count, 2);

	int holds = -1;
	// The preset is the opposite of the expected value: item 0 holds value 0 and the output starts
	// as value 1. A find that returned B_OK without writing would leave `holds` at 1 and fail the
	// next line.
	EXPECT_EQ(row.find(message, "field", 0, 1, &holds), B_OK);
	EXPECT_EQ(holds, 0);
	EXPECT_EQ(row.find(message, "field", 1, 0, &holds), B_OK);
	EXPECT_EQ(holds, 1);
	EXPECT_TRUE(row.has(message, "field", 1));
	EXPECT_TRUE(message.HasData("field", row.type, 1));
	// Two items have the indices 0 and 1, so 2 is the first index past the end.
	EXPECT_FALSE(row.has(message, "field", 2));
	EXPECT_FALSE(row.has(message, "other", 0));
	EXPECT_FALSE(row.has(message, "missing", 0));

	// The items are [second, second] from here on, so an out-of-range find
	// that clamped its index would be caught writing the second value.
	ASSERT_EQ(row.replace(message, "field", 0, 1), B_OK);
	// The preset is now value 0, since item 0 has just become value 1; the roles are swapped
	// against the first find.
	EXPECT_EQ(row.find(message, "field", 0, 0, &holds), B_OK);
	EXPECT_EQ(holds, 1);

	// One refusal expected of find and replace alike: an unknown name, a field of another type, an
	// index just past the end and a negative index each have a status to match.
	struct Refusal {
		const char* name;
		int32 index;
		status_t expected;
	};
	for (const Refusal& refusal :
	    {Refusal {"missing", 0, B_NAME_NOT_FOUND}, Refusal {"other", 0, B_BAD_TYPE},
	        Refusal {"field", 2, B_BAD_INDEX}, Refusal {"field", -1, B_BAD_INDEX}}) {
		SCOPED_TRACE(std::string(refusal.name) + " " + std::to_string(refusal.index));
		// Every item of "field" holds value 1 by now and the output is preset to value 0, so
		// `holds` staying 0 shows that nothing was written, not even from a neighbouring item.
		EXPECT_EQ(row.find(message, refusal.name, refusal.index, 0, &holds), refusal.expected);
		EXPECT_EQ(holds, 0) << "a failed find changed its output";
		EXPECT_EQ(row.replace(message, refusal.name, refusal.index, 0), refusal.expected);
	}
	// A field keeps the type it was made with: adding an item of another type under the same name
	// is refused, and the count below is still 2.
	EXPECT_EQ(AddOtherType(message, "field", row.type), B_BAD_TYPE);
	ASSERT_EQ(message.GetInfo("field", &type, &count), B_OK);
	EXPECT_EQ(count, 2);

	std::vector<char> bytes = Flattened(message);
	BMessage copy;
	ASSERT_EQ(copy.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
	EXPECT_TRUE(copy.HasSameData(message)) << copy.ToString() << message.ToString();
	// Item 1 read from the copy still being value 1 also shows that none of the refused replaces
	// with value 0 landed on it before the flattening.
	EXPECT_EQ(row.find(copy, "field", 1, 0, &holds), B_OK);
	EXPECT_EQ(holds, 1);
	bool fixedSize = false;
	// The two flags start out unequal, so the comparison below cannot pass if neither GetInfo call
	// writes its output.
	bool copyFixedSize = !fixedSize;
	ASSERT_EQ(message.GetInfo("field", &type, &fixedSize), B_OK);
	ASSERT_EQ(copy.GetInfo("field", &type, &copyFixedSize), B_OK);
	EXPECT_EQ(copyFixedSize, fixedSize);

	BMallocIO stream;
	ASSERT_EQ(message.Flatten(&stream), B_OK);
	// Flattening leaves the stream positioned after the message, so it must be rewound before the
	// same bytes can be read.
	stream.Seek(0, SEEK_SET);
	BMessage streamed;
	ASSERT_EQ(streamed.Unflatten(&stream), B_OK);
	EXPECT_TRUE(streamed.HasSameData(message));
}

INSTANTIATE_TEST_SUITE_P(AllTypes, FieldTypeTest, testing::ValuesIn(FieldCases()),
    [](const testing::TestParamInfo<FieldCase>& info) { return info.param.label; });

// The first add to a field settles whether its items share one size. The test makes one field of
// each kind, tries items of 4 and 5 bytes on both, and then goes through adds that must not create
// a field.
TEST(MessageTest, FixedSizeFlagAndItemSizesAreEnforced)
{
	BMessage message;
	const char four[4] = {1, 2, 3, 4};
	const char five[5] = {1, 2, 3, 4, 5};
	ASSERT_EQ(message.AddData("fixed", B_RAW_TYPE, four, 4, true), B_OK);
	// The first item set the item size to 4, so 5 bytes are refused both as a further item and, on
	// the next line, as a replacement.
	EXPECT_EQ(message.AddData("fixed", B_RAW_TYPE, five, 5, true), B_BAD_VALUE);
	EXPECT_EQ(message.ReplaceData("fixed", B_RAW_TYPE, five, 5), B_BAD_VALUE);
	// A later add cannot change the flag the field was made with.
	EXPECT_EQ(message.AddData("fixed", B_RAW_TYPE, four, 4, false), B_OK);
	ASSERT_EQ(message.AddData("variable", B_RAW_TYPE, four, 4, false), B_OK);
	// Here the flag of the later add says fixed, but the field was made variable, so an item of 5
	// bytes next to one of 4 is accepted.
	EXPECT_EQ(message.AddData("variable", B_RAW_TYPE, five, 5, true), B_OK);
	EXPECT_EQ(message.ReplaceData("variable", B_RAW_TYPE, 0, five, 5), B_OK);

	type_code type;
	// One variable takes both answers, first true and then false, so each GetInfo call has to
	// write it for the two checks to pass.
	bool fixedSize = false;
	ASSERT_EQ(message.GetInfo("fixed", &type, &fixedSize), B_OK);
	EXPECT_TRUE(fixedSize);
	ASSERT_EQ(message.GetInfo("variable", &type, &fixedSize), B_OK);
	EXPECT_FALSE(fixedSize);

	const char noTerminator[3] = {'a', 'b', 'c'};
	// Each of the refusals from here on has its own reason: too few bytes for an int32, a string
	// without its NUL, bytes that are no flattened message, an empty fixed-size item, then bad
	// names and a null string.
	EXPECT_EQ(message.AddData("n", B_INT32_TYPE, four, 3), B_BAD_VALUE);
	EXPECT_EQ(message.AddData("s", B_STRING_TYPE, noTerminator, 3, false), B_BAD_VALUE);
	EXPECT_EQ(message.AddData("m", B_MESSAGE_TYPE, five, 5, false), B_BAD_VALUE);
	EXPECT_EQ(message.AddData("empty", B_RAW_TYPE, four, 0, true), B_BAD_VALUE);
	EXPECT_EQ(message.AddInt32(nullptr, 1), B_BAD_VALUE);
	EXPECT_EQ(message.AddInt32("", 1), B_BAD_VALUE);
	// One character more than the longest name. The flattened form keeps the name length in a
	// single byte, so 255 is the most it can express.
	EXPECT_EQ(message.AddInt32(std::string(256, 'n').c_str(), 1), B_BAD_VALUE);
	EXPECT_EQ(message.AddString("s", static_cast<const char*>(nullptr)), B_BAD_VALUE);
	// Still just "fixed" and "variable": none of the refused adds left an empty field behind.
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 2);

	// A name of exactly 255 characters is accepted and must also survive being flattened and read
	// back.
	std::string longest(255, 'n');
	ASSERT_EQ(message.AddInt32(longest.c_str(), 5), B_OK);
	std::vector<char> bytes = Flattened(message);
	BMessage copy;
	ASSERT_EQ(copy.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
	EXPECT_TRUE(copy.HasSameData(message));
}

// The setters replace item 0 of a field of their type or add the field; they
// refuse a field of another type and items the field cannot hold. Run on a
// small message and on one large enough to look names up through its index.
TEST(MessageTest, SettersReplaceItemZeroOrAddTheField)
{
	for (int32 filler : {0, 100}) {
		SCOPED_TRACE(filler);
		BMessage message;
		// The helpers answer with a value the test does not store when the find fails, here a rect
		// of -1s, so a missing field shows up as an ordinary mismatch in the comparisons below.
		auto rect = [&](int32 index) {
			BRect r;
			return message.FindRect("frame", index, &r) == B_OK ? r : BRect(-1, -1, -1, -1);
		};
		auto string = [&](const char* name) {
			const char* text = nullptr;
			return std::string(message.FindString(name, &text) == B_OK ? text : "(none)");
		};
		auto int32At = [&](const char* name) {
			int32 value = 0;
			return message.FindInt32(name, &value) == B_OK ? value : INT32_MIN;
		};
		for (int32 i = 0; i < filler; i++)
			ASSERT_EQ(message.AddInt32(("filler" + std::to_string(i)).c_str(), i), B_OK);

		// The first set finds no field and adds it, AddRect appends a second item, and the next
		// set replaces item 0 alone. This leaves two items: the rect of 9s, then (5, 6, 7, 8).
		EXPECT_EQ(message.SetRect("frame", BRect(1, 2, 3, 4)), B_OK);
		ASSERT_EQ(message.AddRect("frame", BRect(5, 6, 7, 8)), B_OK);
		EXPECT_EQ(message.SetRect("frame", BRect(9, 9, 9, 9)), B_OK);
		type_code type = 0;
		int32 count = 0;
		ASSERT_EQ(message.GetInfo("frame", &type, &count), B_OK);
		EXPECT_EQ(count, 2);
		EXPECT_EQ(rect(0), BRect(9, 9, 9, 9));
		EXPECT_EQ(rect(1), BRect(5, 6, 7, 8));

		EXPECT_EQ(message.SetString("text", "first"), B_OK);
		// The new text is longer than the old one (15 characters after 5), so the replaced item
		// has to grow.
		EXPECT_EQ(message.SetString("text", "a longer second"), B_OK);
		EXPECT_EQ(string("text"), "a longer second");
		EXPECT_EQ(message.SetString("text", nullptr), B_BAD_VALUE);

		EXPECT_EQ(message.SetInt32("total", 3), B_OK);
		EXPECT_EQ(message.SetInt32("total", -3), B_OK);
		EXPECT_EQ(int32At("total"), -3);

		// Another type, a size a fixed-size field cannot take, a string
		// without its terminator: refused, the field as it was.
		EXPECT_EQ(message.SetInt32("text", 1), B_BAD_TYPE);
		EXPECT_EQ(message.SetString("total", "x"), B_BAD_TYPE);
		const char five[5] = {1, 2, 3, 4, 5};
		// Leaving out the flag makes a fixed-size field, as the refusal of 5 bytes on the next
		// line shows. A negative size is refused as well.
		ASSERT_EQ(message.SetData("raw", B_RAW_TYPE, five, 4), B_OK);
		EXPECT_EQ(message.SetData("raw", B_RAW_TYPE, five, 5), B_BAD_VALUE);
		EXPECT_EQ(message.SetData("raw", B_RAW_TYPE, five, -1), B_BAD_VALUE);
		const char noTerminator[3] = {'a', 'b', 'c'};
		EXPECT_EQ(message.SetData("text", B_STRING_TYPE, noTerminator, 3, false), B_BAD_VALUE);
		EXPECT_EQ(string("text"), "a longer second");
		EXPECT_EQ(int32At("total"), -3);
		// The four fields besides the fillers are "frame", "text", "total" and "raw"; the refused
		// sets added none.
		EXPECT_EQ(message.CountNames(B_ANY_TYPE), filler + 4);
	}
}

TEST(MessageTest, RemovalKeepsOrderAndLookupInALargeMessage)
{
	// Enough fields that lookups go through the name index, which every
	// removal must keep in step with the field order.
	BMessage message('big ');
	// Field "f" plus i holds the value i, so in the loops below a name also tells which value a
	// correct lookup must give.
	constexpr int32 kFields = 2000;
	for (int32 i = 0; i < kFields; i++)
		ASSERT_EQ(message.AddInt32(("f" + std::to_string(i)).c_str(), i), B_OK);
	ASSERT_EQ(message.AddString("f7", "second type"), B_BAD_TYPE);
	// "f7" now has the items 7 and 70. Removing item 0 further down moves 70 to index 0, after
	// which index 1 is out of range.
	ASSERT_EQ(message.AddInt32("f7", 70), B_OK);

	EXPECT_EQ(message.RemoveName("f5"), B_OK);
	EXPECT_EQ(message.RemoveName("f5"), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.RemoveData("f7", 0), B_OK);
	EXPECT_EQ(message.RemoveData("f7", 1), B_BAD_INDEX);
	EXPECT_EQ(message.RemoveData("f9", 0), B_OK); // its only item: the field goes
	// "f5" went by name and "f9" with its last item, which leaves 1998 of the 2000 fields.
	EXPECT_EQ(message.CountNames(B_INT32_TYPE), kFields - 2);
	EXPECT_EQ(message.CountNames(B_STRING_TYPE), 0);

	int32 value = -1;
	EXPECT_EQ(message.FindInt32("f7", &value), B_OK);
	EXPECT_EQ(value, 70);
	EXPECT_EQ(message.FindInt32("f9", &value), B_NAME_NOT_FOUND);

	std::vector<char> bytes = Flattened(message);
	BMessage copy;
	ASSERT_EQ(copy.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
	// The same walk over the edited message and over a copy read from its flattened form, since
	// both must agree on order, names and values.
	for (const BMessage* each : {&message, &copy}) {
		// Counts the fields that are left, while `i` counts the names as first added. After the
		// two gaps they are two apart: "f10" is at position 8.
		int32 position = 0;
		for (int32 i = 0; i < kFields; i++) {
			if (i == 5 || i == 9)
				continue;
			std::string name = "f" + std::to_string(i);
			const char* nameFound = nullptr;
			ASSERT_EQ(each->GetInfo(B_INT32_TYPE, position++, &nameFound, nullptr), B_OK);
			ASSERT_STREQ(nameFound, name.c_str());
			ASSERT_EQ(each->FindInt32(name.c_str(), &value), B_OK);
			ASSERT_EQ(value, i == 7 ? 70 : i);
		}
	}
	// The positions run from 0 to 1997. Int32 fields do exist, so the answer is B_BAD_INDEX; with
	// no field of the wanted type it is B_BAD_TYPE, as tested for strings near the end.
	EXPECT_EQ(message.GetInfo(B_INT32_TYPE, kFields - 2, nullptr, nullptr), B_BAD_INDEX);

	// By field index: names, types and first items in field order.
	ASSERT_EQ(message.AddString("text", "first"), B_OK);
	ASSERT_EQ(message.AddString("text", "second"), B_OK);
	const char* name = nullptr;
	type_code type = 0;
	const void* data = nullptr;
	ssize_t size = 0;
	// "f0" to "f4" keep the indices 0 to 4, and each field after the removed "f5" moved down by
	// one.
	ASSERT_EQ(message.FindDataAt(5, &name, &type, &data, &size), B_OK);
	EXPECT_STREQ(name, "f6"); // f5 is gone
	EXPECT_EQ(type, B_INT32_TYPE);
	ASSERT_EQ(size, ssize_t(sizeof(int32)));
	// The item comes back as untyped bytes. Copying them out avoids reading an int32 through a
	// pointer whose alignment is not known here.
	std::memcpy(&value, data, sizeof(value));
	EXPECT_EQ(value, 6);
	// Both strings went into one field, appended after the 1998 int32 fields and so at index 1998.
	// FindDataAt gives the first of its items.
	ASSERT_EQ(message.FindDataAt(kFields - 2, &name, &type, &data, &size), B_OK);
	EXPECT_STREQ(name, "text");
	EXPECT_EQ(type, B_STRING_TYPE);
	EXPECT_STREQ(static_cast<const char*>(data), "first");
	EXPECT_EQ(message.FindDataAt(kFields - 1, &name, &type, &data, &size), B_BAD_INDEX);
	EXPECT_EQ(message.FindDataAt(-1, &name, &type, &data, &size), B_BAD_INDEX);
	ASSERT_EQ(message.RemoveName("text"), B_OK);
	EXPECT_EQ(message.GetInfo(B_STRING_TYPE, 0, nullptr, nullptr), B_BAD_TYPE);

	EXPECT_EQ(message.MakeEmpty(), B_OK);
	EXPECT_TRUE(message.IsEmpty());
	EXPECT_EQ(message.FindInt32("f1", &value), B_NAME_NOT_FOUND);
	// Emptying removes the fields but leaves `what` alone.
	EXPECT_EQ(message.what, FourCC('b', 'i', 'g', ' '));
}

// Each variant differs from `base` in one respect: the `what` code, the field order, one item's
// value, the number of items, or a field's type.
TEST(MessageTest, HasSameDataComparesWhatOrderTypesAndItems)
{
	BMessage base('same');
	base.AddInt32("a", 1);
	base.AddString("b", "x");
	EXPECT_TRUE(BMessage(base).HasSameData(base));

	BMessage otherWhat(base);
	otherWhat.what = 'othr';
	BMessage otherOrder('same');
	otherOrder.AddString("b", "x");
	otherOrder.AddInt32("a", 1);
	BMessage otherItem(base);
	otherItem.ReplaceString("b", "y");
	BMessage moreItems(base);
	moreItems.AddInt32("a", 1);
	BMessage otherType('same');
	// On a little-endian machine these are the very bytes of the int32 1 in `base`, so the type
	// code is all that tells the two fields apart.
	otherType.AddData("a", B_UINT32_TYPE, "\1\0\0\0", 4);
	otherType.AddString("b", "x");
	for (const BMessage* different : {&otherWhat, &otherOrder, &otherItem, &moreItems, &otherType})
		EXPECT_FALSE(different->HasSameData(base)) << different->ToString();
}

TEST(MessageTest, CopyCarriesDropStateOnly)
{
	BMessage message('drop');
	message.AddInt32("n", 1);
	EXPECT_FALSE(message.WasDropped());
	EXPECT_EQ(message.DeliveryInfoIfAny(), nullptr);
	// DeliveryInfo() makes the record when there is none yet, whereas DeliveryInfoIfAny() reported
	// null just before. The tokens set here must not show up in any copy.
	message.DeliveryInfo().targetToken = 12;
	message.DeliveryInfo().replyLooperToken = 3;
	message.SetDropped(BPoint(100, 200), BPoint(4, 5));

	BMessage copy(message);
	BMessage assigned;
	assigned = message;
	// Copy construction and assignment have to follow the same rule: drop point and offset come
	// along, while both tokens read -1 in place of 12 and 3.
	for (const BMessage* each : {&copy, &assigned}) {
		EXPECT_TRUE(each->HasSameData(message));
		EXPECT_TRUE(each->WasDropped());
		BPoint offset;
		EXPECT_EQ(each->DropPoint(&offset), BPoint(100, 200));
		EXPECT_EQ(offset, BPoint(4, 5));
		ASSERT_NE(each->DeliveryInfoIfAny(), nullptr);
		EXPECT_EQ(each->DeliveryInfoIfAny()->targetToken, -1);
		EXPECT_EQ(each->DeliveryInfoIfAny()->replyLooperToken, -1);
	}
	// This message was not dropped, so there is nothing for a copy to carry and the copy has no
	// delivery record at all.
	BMessage undropped('none');
	undropped.DeliveryInfo().targetToken = 4;
	EXPECT_EQ(BMessage(undropped).DeliveryInfoIfAny(), nullptr);
}

// Items that share a text's block: the same value as copied ones in every
// respect (flattened form included), handed on without a copy, and never
// changed by a write through another holder.
TEST(MessageTest, SharedItemsKeepValueSemantics)
{
	const std::string bytes(1000, 'x');
	const SharedText text(bytes.data(), bytes.size());
	// Seven bytes against the 1000 of `bytes`. The item made from it is compared by content
	// further down and not by address, so the test does not settle whether it is shared.
	const std::string small = "seven b";
	// Builds the same two fields either from shared texts or from plain bytes. The checks inside
	// are EXPECTs because the lambda returns a message, which rules out the fatal macros.
	auto build = [&](bool shared) {
		BMessage message('shar');
		if (shared) {
			EXPECT_EQ(message.AddSharedData("fixed", B_MIME_TYPE, text), B_OK);
			EXPECT_EQ(message.AddSharedData("list", B_RAW_TYPE, text, false), B_OK);
			EXPECT_EQ(message.AddSharedData("list", B_RAW_TYPE, text, false), B_OK);
			EXPECT_EQ(message.AddSharedData(
			              "list", B_RAW_TYPE, SharedText(small.data(), small.size()), false),
			    B_OK);
		} else {
			message.AddData("fixed", B_MIME_TYPE, bytes.data(), ssize_t(bytes.size()));
			message.AddData("list", B_RAW_TYPE, bytes.data(), ssize_t(bytes.size()), false);
			message.AddData("list", B_RAW_TYPE, bytes.data(), ssize_t(bytes.size()), false);
			message.AddData("list", B_RAW_TYPE, small.data(), ssize_t(small.size()), false);
		}
		return message;
	};
	const BMessage shared = build(true);
	const BMessage copied = build(false);
	EXPECT_TRUE(shared.HasSameData(copied));
	EXPECT_EQ(Flattened(shared), Flattened(copied));
	BMessage read;
	const std::vector<char> flat = Flattened(shared);
	ASSERT_EQ(read.Unflatten(flat.data(), ssize_t(flat.size())), B_OK);
	EXPECT_TRUE(read.HasSameData(copied));

	// Handed out without a copy, from the message and from copies of it; an
	// item that holds its own bytes is copied into a new text.
	const BMessage copy(shared);
	for (const BMessage* message : {&shared, &copy}) {
		// Just the three items made from `text` are listed. Finding the address of the text's own
		// bytes proves that no copy was made on the way in or out, or when the message was copied.
		for (auto [name, index] : {std::pair {"fixed", 0}, {"list", 0}, {"list", 1}}) {
			SharedText found;
			ASSERT_EQ(message->FindSharedData(name, B_ANY_TYPE, index, &found), B_OK);
			EXPECT_EQ(found.Data(), text.Data()) << name << index;
		}
	}
	SharedText found;
	ASSERT_EQ(copied.FindSharedData("fixed", B_MIME_TYPE, 0, &found), B_OK);
	EXPECT_NE(found.Data(), bytes.data());
	EXPECT_EQ(std::string(found.Data(), found.Length()), bytes);
	ASSERT_EQ(shared.FindSharedData("list", B_RAW_TYPE, 2, &found), B_OK);
	EXPECT_EQ(std::string(found.Data(), found.Length()), small);
	// The list has three items, so index 3 is past the end. The lines after it cover a wrong type,
	// an unknown name and a null output.
	EXPECT_EQ(shared.FindSharedData("list", B_RAW_TYPE, 3, &found), B_BAD_INDEX);
	EXPECT_EQ(shared.FindSharedData("list", B_MIME_TYPE, 0, &found), B_BAD_TYPE);
	EXPECT_EQ(shared.FindSharedData("none", B_RAW_TYPE, 0, &found), B_NAME_NOT_FOUND);
	EXPECT_EQ(shared.FindSharedData("list", B_RAW_TYPE, 0, nullptr), B_BAD_VALUE);

	// Each write changes the message written to and no other holder.
	const std::string other(1000, 'o');
	// Each write runs on a message with shared items and on one with copied items, and both must
	// end up equal. `other` has the same 1000 bytes in length as the shared block, so an overwrite
	// in place would fit, and would wrongly reach every other holder.
	const std::vector<std::pair<const char*, std::function<void(BMessage&)>>> writes = {
	    {"replace the fixed item",
	        [&](BMessage& m) {
		        m.ReplaceData("fixed", B_MIME_TYPE, other.data(), ssize_t(other.size()));
	        }},
	    {"append to the fixed field",
	        [&](BMessage& m) {
		        m.AddData("fixed", B_MIME_TYPE, other.data(), ssize_t(other.size()));
	        }},
	    {"replace a list item",
	        [&](BMessage& m) {
		        // Items 0 and 1 of the list share one block, so replacing item 1 must leave item 0
		        // of the same message as it was.
		        m.ReplaceData("list", B_RAW_TYPE, 1, other.data(), ssize_t(other.size()));
	        }},
	    {"remove items",
	        [](BMessage& m) {
		        m.RemoveData("fixed");
		        m.RemoveData("list", 0);
	        }},
	    {"set the first item",
	        [&](BMessage& m) {
		        m.SetData("list", B_RAW_TYPE, other.data(), ssize_t(other.size()), false);
	        }},
	    {"empty the message", [](BMessage& m) { m.MakeEmpty(); }},
	};
	for (const auto& [what, write] : writes) {
		SCOPED_TRACE(what);
		// Fresh copies for every write, so that the writes do not build on one another.
		BMessage written(shared);
		BMessage expected(copied);
		write(written);
		write(expected);
		EXPECT_TRUE(written.HasSameData(expected));
		EXPECT_EQ(Flattened(written), Flattened(expected));
		// `copy` and `text` share the block with the message just written to; both must still hold
		// the old bytes.
		EXPECT_TRUE(copy.HasSameData(copied));
		EXPECT_EQ(std::string(text.Data(), text.Length()), bytes);
	}
	// An edit of the text after the add leaves the message's item alone.
	SharedText edited(text);
	BMessage holder;
	ASSERT_EQ(holder.AddSharedData("t", B_RAW_TYPE, edited), B_OK);
	// `edited`, `text` and the message's item start from the same bytes. The insert has to give
	// `edited` its own, or the item would now begin with a "y".
	edited.Insert(0, "y", 1);
	const void* data = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(holder.FindData("t", B_RAW_TYPE, &data, &size), B_OK);
	EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), bytes);
}

// AddSharedData must apply the same checks of size, terminator and nested form as AddData does,
// although it takes a whole text instead of bytes.
TEST(MessageTest, SharedItemsAreCheckedAsCopiedOnesAre)
{
	// A hundred letters and no NUL. The second row appends the NUL as a character, which makes an
	// item of 101 bytes with the terminator counted in.
	const std::string unterminated(100, 's');
	const std::string int32Bytes(4, '\1');
	struct Case {
		const char* what;
		type_code type;
		std::string bytes;
		bool fixed;
		status_t status;
	} cases[] = {
	    {"a string without its NUL", B_STRING_TYPE, unterminated, false, B_BAD_VALUE},
	    {"a string with its NUL", B_STRING_TYPE, unterminated + '\0', false, B_OK},
	    {"an int32 of 100 bytes", B_INT32_TYPE, unterminated, true, B_BAD_VALUE},
	    {"an int32", B_INT32_TYPE, int32Bytes, true, B_OK},
	    {"an empty fixed-size item", B_RAW_TYPE, "", true, B_BAD_VALUE},
	    {"not a flattened message", B_MESSAGE_TYPE, unterminated, false, B_BAD_VALUE},
	};
	for (const Case& c : cases) {
		BMessage message;
		EXPECT_EQ(
		    message.AddSharedData("f", c.type, SharedText(c.bytes.data(), c.bytes.size()), c.fixed),
		    c.status)
		    << c.what;
		// A refused add must leave the message empty, with no field of that name lacking items; an
		// accepted one must leave it with a field.
		EXPECT_EQ(message.IsEmpty(), c.status != B_OK) << c.what;
	}
	BMessage typed;
	typed.AddInt32("n", 1);
	EXPECT_EQ(typed.AddSharedData("n", B_RAW_TYPE, SharedText("abc", 3)), B_BAD_TYPE);
}

TEST(MessageTest, ToStringIsReadableAndShort)
{
	BMessage message('pref');
	message.AddRect("Window_Rect", BRect(10, 20, 300, 400));
	message.AddString("name", "clip");
	message.AddString("name", "board");
	// One MiB of data. The output may state its size but must not print it, which the limit of
	// 1000 characters on the whole text checks.
	std::vector<char> big(1 << 20, 'x');
	message.AddData("blob", B_RAW_TYPE, big.data(), static_cast<ssize_t>(big.size()));
	BMessage nested('nest');
	nested.AddBool("deep", true);
	message.AddMessage("child", &nested);

	std::string text = message.ToString();
	for (const char* expected : {"'pref'", "\"Window_Rect\" ('RECT')", "BRect(10, 20, 300, 400)",
	         "\"name\" ('CSTR', 2 items)", "\"board\"", "\"blob\" ('RAWT', fixed)", "1048576 bytes",
	         "'nest'", "\n    \"deep\" ('BOOL'): true\n  }"})
		EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
	EXPECT_LT(text.size(), 1000u);
	// The bytes of this code are not printable characters, so the code is shown as a hex number
	// instead of in quotes.
	EXPECT_NE(BMessage(0x01020304).ToString().find("0x01020304"), std::string::npos);
}

// #pragma mark - The flattened form

// A message with every kind of field, flattened, for damaging.
BMessage Fixture()
{
	// Mixes a fixed-size field of two items, a string field whose second item is empty, a raw
	// variable-size field and a nested message, so that the truncations below cut through each of
	// these.
	BMessage message('fixt');
	message.AddInt32("count", 3);
	message.AddInt32("count", 4);
	message.AddString("text", "hello");
	message.AddString("text", "");
	message.AddRect("frame", BRect(1, 2, 3, 4));
	message.AddBool("on", true);
	message.AddData("raw", B_RAW_TYPE, "abcdef", 6, false);
	BMessage nested('nest');
	nested.AddDouble("d", 2.5);
	nested.AddString("s", "inner");
	message.AddMessage("nested", &nested);
	return message;
}

// Asserts that unflattening `bytes` fails, from a buffer and from a stream,
// and that the target message stays as it was.
void ExpectRefused(const std::vector<char>& bytes)
{
	// The target has contents of its own, so a reader that cleared or partly filled it before
	// finding the damage would be caught by the comparison.
	BMessage before('keep');
	before.AddString("kept", "yes");
	// An exact-size copy on the heap lets AddressSanitizer see any read past it.
	std::unique_ptr<char[]> exact(new char[bytes.size() + 1]);
	// An empty vector may give a null pointer, which memcpy must not be handed even for zero
	// bytes.
	if (!bytes.empty())
		std::memcpy(exact.get(), bytes.data(), bytes.size());

	BMessage target(before);
	EXPECT_NE(target.Unflatten(exact.get(), static_cast<ssize_t>(bytes.size())), B_OK);
	EXPECT_TRUE(target.HasSameData(before));
	// The cast selects the BMemoryIO constructor for constant data, which gives a read-only
	// stream.
	BMemoryIO stream(static_cast<const void*>(exact.get()), bytes.size());
	// The same target is used again, so the message must come through two refusals in a row
	// unchanged.
	EXPECT_NE(target.Unflatten(&stream), B_OK);
	EXPECT_TRUE(target.HasSameData(before));
}

TEST(MessageFormatTest, EveryTruncationIsRefused)
{
	std::vector<char> bytes = Flattened(Fixture());
	// Runs from no bytes at all up to one byte short of the whole. The header still announces the
	// full length, so every one of these prefixes contradicts it.
	for (size_t length = 0; length < bytes.size(); length++) {
		SCOPED_TRACE("length " + std::to_string(length));
		ExpectRefused(std::vector<char>(bytes.begin(), bytes.begin() + length));
	}
}

// Builds flattened messages byte by byte, as docs/message-format.md lays
// them out, so each malformed row below differs from a valid one in one way.
class Bytes {
public:
	Bytes& U8(uint8 value)
	{
		fData.push_back(static_cast<char>(value));
		return *this;
	}
	// Low byte first, and U32 builds on the same order: U32(7) appends 7, 0, 0, 0.
	Bytes& U16(uint16 value) { return U8(value & 0xff).U8(value >> 8); }
	Bytes& U32(uint32 value) { return U16(value & 0xffff).U16(value >> 16); }
	// Adds no length of its own; a caller writes the size as a U32 first. Text with a NUL in it
	// must come as a std::string made with an explicit length, such as ("hi\0", 3).
	Bytes& Raw(const std::string& bytes)
	{
		fData.insert(fData.end(), bytes.begin(), bytes.end());
		return *this;
	}
	Bytes& Raw(const std::vector<char>& bytes)
	{
		fData.insert(fData.end(), bytes.begin(), bytes.end());
		return *this;
	}
	// The header with a placeholder length that Finish fills in.
	Bytes& Header(uint32 fieldCount, uint32 what = FourCC('t', 'e', 's', 't'))
	{
		// Four bytes of magic, a 2-byte version, 2 bytes of flags and three 4-byte numbers make 20
		// bytes. The length stands at offset 8, `what` at 12 and the field count at 16.
		return Raw("CFMG").U16(1).U16(0).U32(0).U32(what).U32(fieldCount);
	}
	// Type, flags, name length, name, NUL, item count.
	Bytes& Field(type_code type, uint8 flags, const std::string& name, uint32 count)
	{
		// The item data is left to the caller: in a fixed-size field, one item size followed by
		// the items; in a variable-size field, a size ahead of the item. The name length is one
		// byte, so names here may have at most 255 characters.
		return U32(type).U8(flags).U8(static_cast<uint8>(name.size())).Raw(name).U8(0).U32(count);
	}
	std::vector<char> Finish(int32 lengthAdjustment = 0)
	{
		// The sum is made in 64 bits so that a negative adjustment works. With 59 bytes, an
		// adjustment of 1 announces 60 and one of -1 announces 58, while the data itself stays as
		// it is.
		uint32 length = static_cast<uint32>(static_cast<int64>(fData.size()) + lengthAdjustment);
		// Overwrites bytes 8 to 11, low byte first, so Header must have been called before.
		for (int i = 0; i < 4; i++)
			fData[8 + static_cast<size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xff);
		return fData;
	}

private:
	std::vector<char> fData;
};

// The flags byte of a field. Just these two values are valid; the row "UnknownFieldFlags" sets a
// second bit and must be refused.
constexpr uint8 kFixed = 1;
constexpr uint8 kVariable = 0;

TEST(MessageFormatTest, LayoutMatchesTheDocumentedBytes)
{
	BMessage message('test');
	message.AddInt32("a", 7);
	message.AddInt32("a", -1);
	message.AddString("s", "hi");
	// Written by hand, so that a change made to the writer and the reader alike, which a round
	// trip would not notice, still fails here. The -1 appears as 0xffffffff, and the size 3 of
	// "hi" counts its NUL.
	std::vector<char> expected = Bytes()
	                                 .Header(2)
	                                 .Field(B_INT32_TYPE, kFixed, "a", 2)
	                                 .U32(4)
	                                 .U32(7)
	                                 .U32(0xffffffff)
	                                 .Field(B_STRING_TYPE, kVariable, "s", 1)
	                                 .U32(3)
	                                 .Raw(std::string("hi\0", 3))
	                                 .Finish();
	EXPECT_EQ(Flattened(message), expected);
}

// Holds a function and not the bytes, so each message is built when its test runs.
struct MalformedCase {
	const char* label;
	std::function<std::vector<char>()> build;
};

// A valid two-field message whose pieces each row can replace.
std::vector<char> TwoFields(uint32 fieldCount = 2, int32 lengthAdjustment = 0)
{
	// 59 bytes in all: 20 for the header, 20 for field "a" and 19 for field "s". The field count
	// goes into the header only; both fields follow whatever it says.
	return Bytes()
	    .Header(fieldCount)
	    .Field(B_INT32_TYPE, kFixed, "a", 1)
	    .U32(4)
	    .U32(7)
	    .Field(B_STRING_TYPE, kVariable, "s", 1)
	    .U32(3)
	    .Raw(std::string("hi\0", 3))
	    .Finish(lengthAdjustment);
}

// Takes the bytes by value and returns the changed copy. The offset is not checked and must lie
// inside the message.
std::vector<char> WithByte(std::vector<char> bytes, size_t offset, uint8 value)
{
	bytes[offset] = static_cast<char>(value);
	return bytes;
}

std::vector<char> ChainOfMessages(int depth)
{
	// Each round wraps what there is in one more message, so a depth of 64 gives a leaf inside 64
	// others. That depth is read and 65 is refused, which pins the limit from both sides.
	BMessage inner('leaf');
	inner.AddInt32("n", depth);
	for (int i = 0; i < depth; i++) {
		BMessage outer('node');
		outer.AddMessage("child", &inner);
		inner = outer;
	}
	return Flattened(inner);
}

// The rows made with WithByte or TwoFields arguments damage a valid message in one place. For
// example, "LengthBelowHeader" turns the length 59 into 19, one less than the header itself, and
// "FieldCountTooLow" leaves the bytes of field "s" over.
std::vector<MalformedCase> MalformedCases()
{
	// Offsets into TwoFields(): the header is 20 bytes; field "a" starts with
	// its type at 20, flags at 24, name length at 25, name at 26.
	return {
	    {"WrongMagic", [] { return WithByte(TwoFields(), 0, 'X'); }},
	    {"UnknownVersion", [] { return WithByte(TwoFields(), 4, 2); }},
	    {"HeaderFlagsSet", [] { return WithByte(TwoFields(), 6, 1); }},
	    {"LengthBeyondBuffer", [] { return TwoFields(2, 1); }},
	    {"LengthCutsLastField", [] { return TwoFields(2, -1); }},
	    {"LengthBelowHeader", [] { return WithByte(TwoFields(), 8, 19); }},
	    {"FieldCountTooHigh", [] { return TwoFields(3); }},
	    {"FieldCountTooLow", [] { return TwoFields(1); }},
	    {"FieldCountHuge", [] { return TwoFields(0xffffffff); }},
	    {"UnknownFieldFlags", [] { return WithByte(TwoFields(), 24, 3); }},
	    {"EmptyName", [] { return WithByte(TwoFields(), 25, 0); }},
	    {"NameLengthBeyondBuffer", [] { return WithByte(TwoFields(), 25, 255); }},
	    {"NameWithoutItsEnd", [] { return WithByte(TwoFields(), 27, 'x'); }},
	    {"NameWithNulInside",
	        [] {
		        // The length byte says 3 and the closing NUL is in its place, so the NUL in the
		        // middle is the one thing wrong.
		        return Bytes()
		            .Header(1)
		            .Field(B_INT32_TYPE, kFixed, std::string("a\0b", 3), 1)
		            .U32(4)
		            .U32(7)
		            .Finish();
	        }},
	    {"AnyTypeField",
	        [] {
		        // B_ANY_TYPE is a wildcard for lookups and cannot be the type of a stored field.
		        return Bytes().Header(1).Field(B_ANY_TYPE, kFixed, "a", 1).U32(4).U32(7).Finish();
	        }},
	    {"ZeroItems",
	        [] { return Bytes().Header(1).Field(B_RAW_TYPE, kVariable, "a", 0).Finish(); }},
	    {"ItemCountBeyondBytes",
	        [] {
		        // The largest count an int32 can hold, with bytes for a single item. The count has
		        // to be checked against the bytes that are left, not just against its own range.
		        return Bytes()
		            .Header(1)
		            .Field(B_RAW_TYPE, kVariable, "a", 0x7fffffff)
		            .U32(1)
		            .U8(1)
		            .Finish();
	        }},
	    {"ItemCountBeyondInt32",
	        [] {
		        // One more than the largest int32; taken as signed it would be negative.
		        return Bytes().Header(1).Field(B_RAW_TYPE, kVariable, "a", 0x80000000).Finish();
	        }},
	    {"FixedItemsBeyondBytes",
	        [] {
		        // 0x40000001 items of 4 bytes need 0x100000004 bytes. In 32 bits that product
		        // wraps to 4, exactly the number of bytes that follow, so the reader must compute
		        // it wider or divide instead.
		        return Bytes()
		            .Header(1)
		            .Field(B_INT32_TYPE, kFixed, "a", 0x40000001)
		            .U32(4)
		            .U32(7)
		            .Finish();
	        }},
	    {"FixedItemSizeZero",
	        [] { return Bytes().Header(1).Field(B_RAW_TYPE, kFixed, "a", 3).U32(0).Finish(); }},
	    {"Int32ItemOfThreeBytes",
	        [] {
		        return Bytes()
		            .Header(1)
		            .Field(B_INT32_TYPE, kFixed, "a", 1)
		            .U32(3)
		            .Raw("abc")
		            .Finish();
	        }},
	    {"VariableRectOfEightBytes",
	        [] {
		        // A rect is four floats, 16 bytes. Marking the field variable-size must not get it
		        // past the size check of its type.
		        return Bytes()
		            .Header(1)
		            .Field(B_RECT_TYPE, kVariable, "a", 1)
		            .U32(8)
		            .Raw("abcdefgh")
		            .Finish();
	        }},
	    {"ItemSizeBeyondBuffer",
	        [] {
		        // The largest 32-bit size: as a signed number it would be -1, and added to a
		        // 32-bit offset it would wrap around.
		        return Bytes()
		            .Header(1)
		            .Field(B_RAW_TYPE, kVariable, "a", 1)
		            .U32(0xffffffff)
		            .Raw("abc")
		            .Finish();
	        }},
	    {"StringWithoutNul",
	        [] {
		        return Bytes()
		            .Header(1)
		            .Field(B_STRING_TYPE, kVariable, "s", 1)
		            .U32(2)
		            .Raw("hi")
		            .Finish();
	        }},
	    {"DuplicateNames",
	        [] {
		        // The two fields are well formed on their own; it is the second use of the name
		        // "a" that must be refused, since a lookup by name expects one field.
		        return Bytes()
		            .Header(2)
		            .Field(B_INT32_TYPE, kFixed, "a", 1)
		            .U32(4)
		            .U32(7)
		            .Field(B_STRING_TYPE, kVariable, "a", 1)
		            .U32(3)
		            .Raw(std::string("hi\0", 3))
		            .Finish();
	        }},
	    {"NestedMessageMalformed",
	        [] {
		        // The outer message is valid, and just the first byte of the inner one is wrong.
		        // Items of message type therefore have to be examined while the outer message is
		        // read.
		        std::vector<char> inner = WithByte(TwoFields(), 0, 'X');
		        return Bytes()
		            .Header(1)
		            .Field(B_MESSAGE_TYPE, kVariable, "m", 1)
		            .U32(static_cast<uint32>(inner.size()))
		            .Raw(inner)
		            .Finish();
	        }},
	    {"NestedMessageWithTrailingBytes",
	        [] {
		        // The inner message announces 59 bytes but its item has 60. Extra bytes after a
		        // top-level message are ignored, yet inside an item the size has to match exactly.
		        std::vector<char> inner = TwoFields();
		        inner.push_back(0);
		        return Bytes()
		            .Header(1)
		            .Field(B_MESSAGE_TYPE, kVariable, "m", 1)
		            .U32(static_cast<uint32>(inner.size()))
		            .Raw(inner)
		            .Finish();
	        }},
	    {"NestingTooDeep", [] { return ChainOfMessages(65); }},
	};
}

class MalformedTest : public testing::TestWithParam<MalformedCase> { };

TEST_P(MalformedTest, IsRefused)
{
	ExpectRefused(GetParam().build());
}

INSTANTIATE_TEST_SUITE_P(Buffers, MalformedTest, testing::ValuesIn(MalformedCases()),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.label; });

TEST(MessageFormatTest, ValidBaselinesOfTheMalformedRowsAreRead)
{
	// Each malformed row is one change away from one of these.
	for (const std::vector<char>& bytes : {TwoFields(), ChainOfMessages(64)}) {
		BMessage message;
		EXPECT_EQ(message.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
	}
}

// #pragma mark - Streams

// Hands out at most one byte per Read, as a slow pipe might.
class TrickleIO : public BDataIO {
public:
	explicit TrickleIO(std::vector<char> bytes) : fBytes(std::move(bytes)) { }
	ssize_t Read(void* buffer, size_t size) override
	{
		// Returning 0 tells the reader that the stream has ended.
		if (size == 0 || fPosition == fBytes.size())
			return 0;
		*static_cast<char*>(buffer) = fBytes[fPosition++];
		// One byte however much was asked for, so a reader must go on reading after a short result
		// and not take it for the end.
		return 1;
	}

private:
	std::vector<char> fBytes;
	size_t fPosition = 0;
};

TEST(MessageStreamTest, ReadsMessagesBackToBackAndStopsAtEachEnd)
{
	// Large enough that the stream reader needs several chunks.
	BMessage first = Fixture();
	std::vector<char> large(300000);
	// The byte values change with the position, so a chunk that was lost, repeated or put in the
	// wrong place would generally alter the contents.
	for (size_t i = 0; i < large.size(); i++)
		large[i] = static_cast<char>(i * 7);
	first.AddData("large", B_RAW_TYPE, large.data(), static_cast<ssize_t>(large.size()));
	BMessage second('scnd');
	second.AddString("only", "field");
	BMallocIO stream;
	ASSERT_EQ(first.Flatten(&stream), B_OK);
	ssize_t written = 0;
	ASSERT_EQ(second.Flatten(&stream, &written), B_OK);
	// The count covers this one message and not the first one, which is already in the stream.
	EXPECT_EQ(written, second.FlattenedSize());
	stream.Seek(0, SEEK_SET);

	BMessage read;
	ASSERT_EQ(read.Unflatten(&stream), B_OK);
	EXPECT_TRUE(read.HasSameData(first));
	// The reader must stop exactly at the end of the first message. A single byte taken beyond it
	// would be missing from the second, which is read next from where the stream stands.
	EXPECT_EQ(stream.Position(), first.FlattenedSize());
	ASSERT_EQ(read.Unflatten(&stream), B_OK);
	EXPECT_TRUE(read.HasSameData(second));
	// The stream is used up. This read fails, and the message keeps what the read before it
	// delivered.
	EXPECT_EQ(read.Unflatten(&stream), B_BAD_DATA);
	EXPECT_TRUE(read.HasSameData(second));

	TrickleIO trickle(Flattened(first));
	ASSERT_EQ(read.Unflatten(&trickle), B_OK);
	EXPECT_TRUE(read.HasSameData(first));
}

// Hands out reads of irregular sizes, so that fields end at every kind of
// place in the stream reader's buffer; stops early at `end` when given.
class ChunkyIO : public BDataIO {
public:
	// The end is limited to the number of bytes there are, so the default of SIZE_MAX means that
	// nothing is cut off.
	explicit ChunkyIO(std::vector<char> bytes, size_t end = SIZE_MAX)
	    : fBytes(std::move(bytes)), fEnd(std::min(end, fBytes.size()))
	{
	}
	ssize_t Read(void* buffer, size_t size) override
	{
		// The sizes are used in turn and start over after the last. None is 0, so Read returns 0
		// just when the end is reached or nothing was asked for.
		static constexpr size_t kSizes[] = {1, 4093, 17, 70001, 3, 262143, 999};
		const size_t count
		    = std::min({size, fEnd - fPosition, kSizes[fReads++ % std::size(kSizes)]});
		std::memcpy(buffer, fBytes.data() + fPosition, count);
		fPosition += count;
		return static_cast<ssize_t>(count);
	}

private:
	std::vector<char> fBytes;
	// Must stay declared after fBytes. Members are initialized in the order of declaration, and
	// this one is computed from fBytes.size() once the argument has been moved into it.
	size_t fEnd;
	size_t fPosition = 0;
	size_t fReads = 0;
};

// A message several times the stream reader's buffer, read as it arrives:
// the same message as from one buffer, and a stream cut anywhere is refused.
TEST(MessageStreamTest, ALargeMessageReadInPiecesIsTheSameAsFromOneBuffer)
{
	BMessage message('larg');
	// The strings run from 0 to 299 characters, so the fields do not settle into a regular spacing
	// and their ends fall at many different places.
	for (int32 i = 0; i < 6000; i++) {
		const std::string index = std::to_string(i);
		message.AddRect(("F" + index).c_str(), BRect(float(i), 2, 3, 4));
		message.AddString(("S" + index).c_str(), std::string(size_t(i % 300), 'a').c_str());
	}
	message.AddString("list", "one");
	message.AddString("list", "two");
	const BMessage nested = Fixture();
	message.AddMessage("nested", &nested);
	// A single item longer than two of the 256 KiB steps that the size check below counts in,
	// followed by a small field, so the reader has to find its way back to ordinary fields after
	// it.
	std::vector<char> huge(600000, 'h');
	message.AddData("huge", B_RAW_TYPE, huge.data(), static_cast<ssize_t>(huge.size()));
	message.AddInt32("after", 7);
	const std::vector<char> bytes = Flattened(message);
	ASSERT_GT(bytes.size(), size_t {4} * 256 * 1024);

	ChunkyIO whole(bytes);
	BMessage read;
	ASSERT_EQ(read.Unflatten(&whole), B_OK);
	EXPECT_TRUE(read.HasSameData(message));

	// 10 lies inside the 20-byte header and 30 inside the first field. The next two lie at and
	// just past 256 KiB; the others are the middle, a place before the huge item, and the very
	// last byte.
	for (const size_t cut : {size_t {10}, size_t {30}, size_t {262144}, size_t {262145},
	         bytes.size() / 2, bytes.size() - 700000, bytes.size() - 1}) {
		SCOPED_TRACE(cut);
		ChunkyIO truncated(bytes, cut);
		BMessage partial('none');
		EXPECT_EQ(partial.Unflatten(&truncated), B_BAD_DATA);
		EXPECT_TRUE(partial.IsEmpty());
	}
}

TEST(MessageStreamTest, ALargeMessageReadFromAFileStaysRightThroughChangesCopiesAndMoves)
{
	// Over 1 MiB, so that the stream reader takes it in several reads.
	BMessage original('larg');
	// Strings of 100 to 299 characters: "S5" has 105, "S7" has 107 and "S299" has 199. The
	// replacements below thus make one item longer and two shorter.
	for (int32 i = 0; i < 6000; i++) {
		const std::string index = std::to_string(i);
		original.AddRect(("F" + index).c_str(), BRect(float(i), 2, 3, 4));
		original.AddString(("S" + index).c_str(), std::string(size_t(100 + i % 200), 'a').c_str());
	}
	original.AddString("list", std::string(40, 'l').c_str());
	original.AddString("list", std::string(50, 'm').c_str());
	const std::vector<char> bytes = Flattened(original);
	ASSERT_GT(bytes.size(), size_t {1} << 20);

	BMemoryIO file(static_cast<const void*>(bytes.data()), bytes.size());
	// Kept on the heap so that the message can be destroyed further down while the one moved from
	// it lives on.
	auto read = std::make_unique<BMessage>();
	ASSERT_EQ(read->Unflatten(&file), B_OK);
	ASSERT_TRUE(read->HasSameData(original));
	const BMessage copy(*read);

	// The same changes on the message read and on one built item by item.
	BMessage expected(original);
	// Both messages hold the same data but came about in different ways, so any difference after
	// the same edits would lie in how items read from a stream are handled.
	for (BMessage* message : {read.get(), &expected}) {
		ASSERT_EQ(message->ReplaceString("S5", std::string(500, 'b').c_str()), B_OK); // grows
		ASSERT_EQ(message->ReplaceString("S299", "short"), B_OK);
		ASSERT_EQ(message->ReplaceString("S7", std::string(90, 'c').c_str()), B_OK); // fits
		ASSERT_EQ(message->AddString("list", std::string(60, 'n').c_str()), B_OK);
		ASSERT_EQ(message->RemoveName("S10"), B_OK);
		ASSERT_EQ(message->AddString("new", std::string(70, 'd').c_str()), B_OK);
	}
	EXPECT_TRUE(read->HasSameData(expected));

	// A move takes the items along; the message moved from can go first.
	BMessage moved(std::move(*read));
	// Destroys the source of the move; comparing `moved` afterwards shows that its items do not
	// rely on that object.
	read.reset();
	EXPECT_TRUE(moved.HasSameData(expected));
	BMessage assigned;
	assigned = moved;
	// Drops the contents that `assigned` was copied from, so the copy must hold up without them.
	moved = BMessage();
	EXPECT_TRUE(assigned.HasSameData(expected));
	// The copy taken before the changes owns its items.
	EXPECT_TRUE(copy.HasSameData(original));

	// Reading another message over one read from a file replaces it whole.
	BMessage reread;
	// A second stream over the same bytes, as `file` was read to its end above.
	BMemoryIO again(static_cast<const void*>(bytes.data()), bytes.size());
	ASSERT_EQ(reread.Unflatten(&again), B_OK);
	const std::vector<char> small = Flattened(Fixture());
	BMemoryIO smallFile(static_cast<const void*>(small.data()), small.size());
	ASSERT_EQ(reread.Unflatten(&smallFile), B_OK);
	EXPECT_TRUE(reread.HasSameData(Fixture()));
	EXPECT_EQ(reread.MakeEmpty(), B_OK);
	EXPECT_TRUE(reread.IsEmpty());
}

TEST(MessageStreamTest, BytesAfterTheMessageAreIgnored)
{
	// A settings file rewritten with a shorter message keeps the old tail.
	BMessage message = Fixture();
	std::vector<char> bytes = Flattened(message);
	// Stands for the old tail: 300 bytes that form no valid message, so a reader that went on into
	// them would fail.
	bytes.insert(bytes.end(), 300, 'z');
	BMemoryIO stream(static_cast<const void*>(bytes.data()), bytes.size());
	BMessage read;
	ASSERT_EQ(read.Unflatten(&stream), B_OK);
	EXPECT_TRUE(read.HasSameData(message));
	// The stream is left right after the message and not at the end of the extra bytes, so a
	// caller can tell where the message ended.
	EXPECT_EQ(stream.Position(), message.FlattenedSize());
	BMessage fromBuffer;
	ASSERT_EQ(fromBuffer.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
	EXPECT_TRUE(fromBuffer.HasSameData(message));
}

} // namespace
