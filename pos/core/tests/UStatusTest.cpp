/*
 * Drives a real status window through show, mouse click and close, and reads back its look and the
 * shared CancelaComunicacao flag. The flag outlives each window, so the click tests reset it
 * before they act.
 */
#include "UStatus.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The window lives on the stack although it has WA_DeleteOnClose, so this test must not call
// close() on it.
TEST(TfrmStatus, JanelaComoDesenhada) {
    TfrmStatus status;
    status.show();
    EXPECT_EQ(status.windowTitle(), QStringLiteral("Comunicação com WebService"));
    EXPECT_TRUE(status.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(status.testAttribute(Qt::WA_DeleteOnClose));
    QLabel* lbl = status.lblStatus();
    ASSERT_EQ(lbl, status.findChild<QLabel*>(QStringLiteral("lblStatus")));
    EXPECT_TRUE(lbl->wordWrap());
    EXPECT_TRUE(lbl->alignment().testFlag(Qt::AlignHCenter));
    QLabel* dica = nullptr;
    for (QLabel* l : status.findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Clique aqui para cancelar!"))
            dica = l;
    ASSERT_TRUE(dica);
    // Checked after show(), because a child of a window not yet shown reports invisible in any
    // case.
    EXPECT_FALSE(dica->isVisible());
}

class CliqueCancela : public testing::TestWithParam<const char*> {};

// A click on the window or on its label sets the flag and leaves the window open.
TEST_P(CliqueCancela, MarcaCancelaComunicacao) {
    CancelaComunicacao = false;
    QPointer<TfrmStatus> status = new TfrmStatus;
    status->lblStatus()->setText(QStringLiteral(" Enviando dados da NFC-e..."));
    status->show();
    // A parameter with text names the child to click; one that begins with its terminator selects
    // the window itself.
    QWidget* alvo =
        *GetParam() ? status->findChild<QWidget*>(QString::fromLatin1(GetParam())) : status.data();
    ASSERT_TRUE(alvo);
    QTest::mouseClick(alvo, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(CancelaComunicacao);
    EXPECT_TRUE(status->isVisible());
    status->close();
    // Deletion on close is deferred to the event loop, so the test keeps processing events, for up
    // to 5 seconds, until the QPointer turns null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return status.isNull(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Tabela, CliqueCancela, testing::Values("", "lblStatus"));

TEST(TfrmStatus, CliqueDireitoNaoCancela) {
    CancelaComunicacao = false;
    TfrmStatus status;
    status.show();
    QTest::mouseClick(&status, Qt::RightButton, {}, QPoint(3, 3));
    EXPECT_FALSE(CancelaComunicacao);
}

} // namespace
