#include <gtest/gtest.h>

#include <ostream>

#include "harvest/page_outcome.h"
#include "tests/support/case_name.h"

namespace velmofax::harvest {
namespace {

// One row of the table. The evidence is filled in by position, so a change to the order of the
// PageEvidence fields has to be carried into each row.
struct OutcomeCase {
    const char* name;
    PageEvidence evidence;
    PageOutcome outcome;
};
// GoogleTest finds this overload by argument type and prints the row's name in a failure instead
// of the raw bytes of the struct.
void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class PageOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(PageOutcomeTest, OnePageOneOutcome) {
    // With status 399 the page still counts as results, with 403 it is an error. A load that did
    // not finish is kNeverCompleted with 0 numbers and no pager, but 2 numbers or a pager alone
    // turn it into results.
    EXPECT_EQ(DecidePageOutcome(GetParam().evidence), GetParam().outcome);
}

// Fields: load_failed, text_read, verification, http_status, load_finished, numbers,
// offers_next_page.
INSTANTIATE_TEST_SUITE_P(
    Evidence, PageOutcomeTest,
    ::testing::Values(
        OutcomeCase{
            "Numbers", {false, true, false, 0, true, 3, true}, PageOutcome::kResultsWithNumbers},
        OutcomeCase{"LastPageWithoutNumbers",
                    {false, true, false, 0, true, 0, false},
                    PageOutcome::kResultsWithoutNumbers},
        OutcomeCase{
            "Verification", {false, true, true, 0, true, 0, false}, PageOutcome::kVerification},
        OutcomeCase{"VerificationAnsweredWith429",
                    {false, true, true, 429, true, 0, false},
                    PageOutcome::kVerification},
        OutcomeCase{"Status403", {false, true, false, 403, true, 0, false}, PageOutcome::kError},
        OutcomeCase{
            "Status503WithANumber", {false, true, false, 503, true, 1, false}, PageOutcome::kError},
        OutcomeCase{"Status399",
                    {false, true, false, 399, true, 0, false},
                    PageOutcome::kResultsWithoutNumbers},
        OutcomeCase{"FailedLoad", {true, false, false, 0, true, 0, false}, PageOutcome::kError},
        OutcomeCase{"FailedLoadWhoseErrorPageWasRead",
                    {true, true, false, 0, true, 0, true},
                    PageOutcome::kError},
        OutcomeCase{"TextNeverCame",
                    {false, false, false, 0, false, 0, false},
                    PageOutcome::kNeverCompleted},
        OutcomeCase{"ReadAfterTheWaitWithoutResults",
                    {false, true, false, 0, false, 0, false},
                    PageOutcome::kNeverCompleted},
        OutcomeCase{"ReadAfterTheWaitWithNumbers",
                    {false, true, false, 0, false, 2, false},
                    PageOutcome::kResultsWithNumbers},
        OutcomeCase{"ReadAfterTheWaitWithAPager",
                    {false, true, false, 0, false, 0, true},
                    PageOutcome::kResultsWithoutNumbers}),
    testing_support::CaseName());

// With the result entries counted (the profile names them): the last two fields are the count
// and whether the engine's no-results text is on the page.
INSTANTIATE_TEST_SUITE_P(
    ResultEntries, PageOutcomeTest,
    ::testing::Values(OutcomeCase{"NothingAPageOfTheEngineHas",
                                  {false, true, false, 0, true, 0, false, 0, false},
                                  PageOutcome::kUnrecognised},
                      OutcomeCase{"EntriesWithoutNumbersOnTheLastPage",
                                  {false, true, false, 0, true, 0, false, 7, false},
                                  PageOutcome::kResultsWithoutNumbers},
                      OutcomeCase{"NoEntryButAPager",
                                  {false, true, false, 0, true, 0, true, 0, false},
                                  PageOutcome::kResultsWithoutNumbers},
                      OutcomeCase{"NoEntryButNumbers",
                                  {false, true, false, 0, true, 2, false, 0, false},
                                  PageOutcome::kResultsWithNumbers},
                      OutcomeCase{"TheEngineSaysItFoundNothing",
                                  {false, true, false, 0, true, 0, false, 0, true},
                                  PageOutcome::kResultsWithoutNumbers},
                      OutcomeCase{"VerificationHasNoEntriesEither",
                                  {false, true, true, 0, true, 0, false, 0, false},
                                  PageOutcome::kVerification},
                      OutcomeCase{"ErrorStatusHasNoEntriesEither",
                                  {false, true, false, 503, true, 0, false, 0, false},
                                  PageOutcome::kError},
                      OutcomeCase{"ReadAfterTheWaitStaysNeverCompleted",
                                  {false, true, false, 0, false, 0, false, 0, false},
                                  PageOutcome::kNeverCompleted},
                      OutcomeCase{"EntriesNotCounted",
                                  {false, true, false, 0, true, 0, false, std::nullopt, false},
                                  PageOutcome::kResultsWithoutNumbers}),
    testing_support::CaseName());

}  // namespace
}  // namespace velmofax::harvest
