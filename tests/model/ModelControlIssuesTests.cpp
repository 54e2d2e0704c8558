// The control-issue pass: a burst of schedules runs one review, a newer schedule drops the
// running review's result, an order without songs clears the flag at once.
#include "ModelTestSupport.h"

#include <QSignalSpy>
#include <condition_variable>
#include <mutex>

using namespace modeltest;

namespace {

// Fixture that swaps the model's control-lane review for a stub the test can count, steer and
// pause. The stub runs off the test thread: a test can hold it at a gate and still poll
// isReviewing() meanwhile.
class ControlIssuesTest : public ModelTest {
protected:
    ZelkModel::Environment environment()
    {
        ZelkModel::Environment env = ModelTest::environment();
        // The lambda captures the fixture, so the model must not outlive it; each test keeps its
        // model in a local for that reason.
        env.core.reviewControlLanes = [this](const QStringList& paths) {
            ++reviews;
            // What this review finds is fixed when it starts.
            const bool found = duplicates;
            {
                std::unique_lock guard(lock);
                reviewing = true;
                // Waiting gives up the mutex, so isReviewing(), hold() and release() still get in
                // while the review is parked. With held false the predicate passes at once and the
                // review runs straight through.
                opened.wait(guard, [this] { return !held; });
                reviewing = false;
            }
            SetlistLanes::ControlReview review;
            reviewed = paths.size();
            if (found)
                review.nearDuplicates.push_back({ "CLICK", "Click" });
            return review;
        };
        // Long enough that schedules about 10 ms apart fall into one delay, short enough for the
        // 2000 ms waits below.
        env.delays.controlIssues = std::chrono::milliseconds(200);
        return env;
    }
    std::unique_ptr<ZelkModel> makeModel() { return std::make_unique<ZelkModel>(environment()); }

    void hold()
    {
        std::lock_guard guard(lock);
        held = true;
    }
    void release()
    {
        {
            std::lock_guard guard(lock);
            held = false;
        }
        opened.notify_all();
    }
    bool isReviewing()
    {
        std::lock_guard guard(lock);
        return reviewing;
    }

    static SetItem itemOf(const QString& name)
    {
        return SetItem(song("/songs/" + name + ".als", name), 0, SongTransition::gap(1), QString(), {}, false, std::nullopt);
    }

    // Atomic because the review and the test thread both touch these without taking the mutex.
    std::atomic<int> reviews { 0 };
    std::atomic<bool> duplicates { true };
    std::atomic<qsizetype> reviewed { 0 };
    std::mutex lock;
    std::condition_variable opened;
    // Guarded by lock, as is reviewing.
    bool held = false;
    bool reviewing = false;
};

} // namespace

TEST_F(ControlIssuesTest, ABurstRunsOneReviewAndEqualResultsPublishOnce)
{
    auto model = makeModel();
    model->setItems({ itemOf("A"), SetItem::makeClickLoop(loopSection(), QUuid::createUuid()), itemOf("B") });
    QSignalSpy flag(model.get(), &ZelkModel::controlIssueChanged);
    for (int i = 0; i < 3; ++i) {
        model->scheduleControlIssuePass();
        QTest::qWait(10);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->controlIssue(); }, 2000));
    ASSERT_TRUE(waitForWork(*model));
    EXPECT_EQ(reviews, 1);
    // Three items but two paths: the click loop has no song to review.
    EXPECT_EQ(reviewed, 2);
    EXPECT_EQ(flag.count(), 1);

    // The same result again publishes nothing; after the renames the flag clears.
    model->scheduleControlIssuePass();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reviews == 2; }, 2000));
    // The count rises when a review starts, so its result may still be on the way; wait for the
    // work before checking the flag.
    ASSERT_TRUE(waitForWork(*model));
    EXPECT_EQ(flag.count(), 1);
    duplicates = false;
    model->scheduleControlIssuePass();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->controlIssue(); }, 2000));
    // One signal for raising the flag, one for clearing it.
    EXPECT_EQ(flag.count(), 2);
}

TEST_F(ControlIssuesTest, AScheduleDuringAReviewDropsItsResult)
{
    auto model = makeModel();
    model->setItems({ itemOf("A") });
    hold();
    model->scheduleControlIssuePass();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isReviewing(); }, 2000));
    // Safe to change only once isReviewing() is true: the parked review has already read true, so
    // the next one alone reads false.
    duplicates = false;
    QSignalSpy flag(model.get(), &ZelkModel::controlIssueChanged);
    model->scheduleControlIssuePass();
    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reviews == 2; }, 2000));
    ASSERT_TRUE(waitForWork(*model));
    // The first review found duplicates, but only the second one's answer counts.
    EXPECT_FALSE(model->controlIssue());
    EXPECT_EQ(flag.count(), 0);
}

TEST_F(ControlIssuesTest, NoSongsClearsTheFlagAtOnce)
{
    auto model = makeModel();
    model->setItems({ itemOf("A") });
    model->scheduleControlIssuePass();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->controlIssue(); }, 2000));
    ASSERT_TRUE(waitForWork(*model));

    model->setItems({ SetItem::makeClickLoop(loopSection(), QUuid::createUuid()) });
    QSignalSpy flag(model.get(), &ZelkModel::controlIssueChanged);
    model->scheduleControlIssuePass();
    EXPECT_FALSE(model->controlIssue());
    EXPECT_EQ(flag.count(), 1);
    // Outlasts the 200 ms delay, so a review queued by mistake would show up in the count.
    QTest::qWait(300);
    EXPECT_EQ(reviews, 1);
}
