// Copyright 2026 The vesk Authors

#include "vesk/diag/diagnostic.h"

#include <memory>
#include <sstream>
#include <utility>

#include "gtest/gtest.h"

namespace vesk::diag {
namespace {

// Pins down the numeric values and names of the enumerations, the defaults of a new diagnostic,
// and the behaviour of the list. The list tests follow the error count through each way of adding,
// copying and moving, including a list applied to itself. The file lifetime test watches shared
// ownership through a weak pointer, and the last test compares streamed output with Str().
TEST(DiagnosticTest, EnumerationValues) {
    EXPECT_EQ(static_cast<int>(Severity::kNote), 0);
    EXPECT_EQ(static_cast<int>(Severity::kFatal), 4);
    EXPECT_EQ(static_cast<int>(System::Symbol), 10);
    EXPECT_EQ(static_cast<int>(System::Transform), 12);
    EXPECT_EQ(static_cast<int>(System::Writer), 15);
    EXPECT_STREQ(SeverityName(Severity::kNote), "note");
    EXPECT_STREQ(SeverityName(Severity::kWarning), "warning");
    EXPECT_STREQ(SeverityName(Severity::kError), "error");
    EXPECT_STREQ(SeverityName(Severity::kInternalCompilerError), "internal compiler error");
    EXPECT_STREQ(SeverityName(Severity::kFatal), "fatal");
    EXPECT_STREQ(SeverityName(static_cast<Severity>(9)), "");

    Diagnostic d;
    EXPECT_EQ(d.severity, Severity::kError);
    EXPECT_EQ(d.source, Source{});
    EXPECT_TRUE(d.message.empty());
    EXPECT_EQ(d.code, nullptr);
    EXPECT_EQ(d.owned_file, nullptr);
}

TEST(DiagnosticListTest, ErrorCount) {
    // src keeps a plain pointer to this file, so the file is declared first and outlives the list.
    Source::File file("f.wgsl", "x");
    const Source src{Source::Range{{1, 1}, {1, 2}}, &file};
    List list;
    EXPECT_FALSE(list.ContainsErrors());
    list.AddNote(System::Resolver, "n", src);
    list.AddWarning(System::Resolver, "w", src);
    EXPECT_FALSE(list.ContainsErrors());
    EXPECT_EQ(list.Count(), 2u);
    list.AddError(System::Reader, "e", src);
    list.AddError(System::Writer, "e2");
    // A null file is accepted here: the diagnostic then owns no file.
    list.AddIce(System::Utils, "ice", Source{}, nullptr);
    Diagnostic fatal;
    fatal.severity = Severity::kFatal;
    list.Add(fatal);
    EXPECT_TRUE(list.ContainsErrors());
    // Four of the six count: the two errors, the internal error and the fatal one. The note and
    // the warning do not.
    EXPECT_EQ(list.ErrorCount(), 4u);
    EXPECT_EQ(list.Count(), 6u);

    EXPECT_EQ(list[0].severity, Severity::kNote);
    EXPECT_EQ(list[1].severity, Severity::kWarning);
    EXPECT_EQ(list[2].system, System::Reader);
    EXPECT_EQ(list[2].source, src);
    EXPECT_EQ(list[2].message, "e");
    EXPECT_EQ(list[3].source, Source{});
    EXPECT_EQ(list[3].system, System::Writer);
    EXPECT_EQ(list[4].severity, Severity::kInternalCompilerError);

    // A list built from a sequence counts its errors.
    List from_seq{list[0], list[2], list[4]};
    // Entry 0 is a note, entry 2 an error and entry 4 an internal error, so two of the three
    // count.
    EXPECT_EQ(from_seq.Count(), 3u);
    EXPECT_EQ(from_seq.ErrorCount(), 2u);

    // Appending a list to itself doubles it.
    from_seq.Add(from_seq);
    EXPECT_EQ(from_seq.Count(), 6u);
    EXPECT_EQ(from_seq.ErrorCount(), 4u);
}

TEST(DiagnosticListTest, CopyAndMove) {
    List list;
    list.AddError(System::Reader, "e");
    list.AddWarning(System::Reader, "w", Source{});

    List copy(list);
    EXPECT_EQ(copy.Count(), 2u);
    EXPECT_EQ(copy.ErrorCount(), 1u);
    EXPECT_EQ(list.Count(), 2u);

    List moved(std::move(copy));
    EXPECT_EQ(moved.Count(), 2u);
    EXPECT_EQ(moved.ErrorCount(), 1u);
    EXPECT_EQ(copy.Count(), 0u);  // NOLINT: moved-from state is specified

    List assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Count(), 2u);
    EXPECT_EQ(assigned.ErrorCount(), 1u);
    EXPECT_EQ(moved.Count(), 0u);  // NOLINT

    // The reference makes both assignments below act on the list itself; the moving one relies on
    // the identity check in operator=, without which the entries would be cleared.
    List& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.Count(), 2u);
    assigned = std::move(self);
    EXPECT_EQ(assigned.Count(), 2u);
    EXPECT_EQ(assigned[0].message, "e");
}

TEST(DiagnosticListTest, IceCopiesShareTheirFile) {
    // Observes the file without owning it, so that expiry shows when the last diagnostic lets go.
    std::weak_ptr<Source::File> weak;
    std::unique_ptr<List> copy;
    {
        auto file = std::make_shared<Source::File>("vesk/x.cc", "");
        weak = file;
        // The raw pointer has to be taken before the file is moved into AddIce, since the move
        // leaves the local pointer null.
        const Source src{Source::Range{{12, 0}}, file.get()};
        List list;
        list.AddIce(System::Type, "broken", src, std::move(file));
        copy = std::make_unique<List>(list);
        // The two owners are the diagnostic in list and its copy in *copy; the local pointer has
        // given up its share.
        EXPECT_EQ(weak.use_count(), 2);
    }
    // The original list is destroyed by now, leaving the copied diagnostic as the sole owner.
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ((*copy)[0].source.file, weak.lock().get());
    EXPECT_EQ(copy->Str(), "vesk/x.cc:12 internal compiler error: broken\n");
    copy.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(DiagnosticListTest, StreamOperatorWritesStr) {
    List list;
    list.AddError(System::Resolver, "one");
    list.AddWarning(System::Resolver, "two", Source{Source::Range{{3, 4}}});
    std::ostringstream out;
    out << list;
    EXPECT_EQ(out.str(), list.Str());
    // Neither diagnostic has a file, so nothing is quoted and the single break is the separator
    // between them.
    EXPECT_EQ(out.str(), "error: one\n3:4 warning: two");
}

}  // namespace
}  // namespace vesk::diag
