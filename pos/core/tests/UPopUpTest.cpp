/*
 * Drives the toast window through its life: built, shown, then closed by its timer or by a click
 * on its X. The window deletes itself when it closes, so the tests that show it hold it through a
 * QPointer and take a null pointer as proof of closing. MostraToast sets the texts and shows the
 * window, and Fechou waits for that null. Labels and timer are found by object name, so renaming
 * one in the window breaks these tests.
 */
#include "UPopUp.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The popup comes from new because closing it deletes it; a local object would be destroyed twice.
// The texts are set before show(), since showing is what copies them into the labels.
QPointer<TPopup> MostraToast() {
    auto* popup = new TPopup;
    popup->Titulo = QStringLiteral("VELK NFC-e");
    popup->Mensagen = QStringLiteral("Existem NFC-e em contingência para transmitir.");
    popup->Financeiro = true;
    popup->show();
    QCoreApplication::processEvents();
    return popup;
}

// Deletion on close is deferred to the event loop, so the pointer is polled while events run, for
// at most 5000 ms; false means the window was still there.
bool Fechou(const QPointer<TPopup>& popup) {
    return QTest::qWaitFor([&] { return popup.isNull(); }, 5000);
}

TEST(TPopup, JanelaComoDesenhada) {
    TPopup popup;
    EXPECT_EQ(popup.size(), QSize(250, 93));
    EXPECT_TRUE(popup.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(popup.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(popup.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(popup.palette().color(QPalette::Window), QColor(255, 255, 191));
    auto* men = popup.findChild<QLabel*>(QStringLiteral("Men"));
    ASSERT_TRUE(men);
    EXPECT_EQ(men->size(), QSize(231, 60));
    EXPECT_TRUE(men->alignment().testFlag(Qt::AlignHCenter));
    auto* fechar = popup.findChild<QLabel*>(QStringLiteral("Image2"));
    ASSERT_TRUE(fechar);
    EXPECT_EQ(fechar->size(), QSize(16, 16));
    EXPECT_EQ(fechar->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_GT(fechar->x(), popup.width() / 2);
    auto* timer = popup.findChild<QTimer*>(QStringLiteral("Timer1"));
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval(), 20000);
    EXPECT_FALSE(timer->isActive());
}

TEST(TPopup, AoMostrarCopiaTextosELigaOTimer) {
    QPointer<TPopup> popup = MostraToast();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->findChild<QLabel*>(QStringLiteral("Tit"))->text(),
              QStringLiteral("VELK NFC-e"));
    EXPECT_EQ(popup->findChild<QLabel*>(QStringLiteral("Men"))->text(),
              QStringLiteral("Existem NFC-e em contingência para transmitir."));
    auto* timer = popup->findChild<QTimer*>(QStringLiteral("Timer1"));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 20000);
    // Nothing closed this window, so the test frees it by hand.
    delete popup;
}

// The 20-second tick, delivered at once.
TEST(TPopup, PrimeiroTiqueDoTimerFecha) {
    QPointer<TPopup> popup = MostraToast();
    ASSERT_TRUE(popup);
    QTest::qWait(0);
    ASSERT_TRUE(popup); // nothing closes it before the tick
    auto* timer = popup->findChild<QTimer*>(QStringLiteral("Timer1"));
    // Emits the timer's own signal by name, so whatever is connected to it runs without a 20000 ms
    // wait.
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    EXPECT_TRUE(Fechou(popup));
}

TEST(TPopup, CliqueNoXFechaNaMensagemNao) {
    QPointer<TPopup> popup = MostraToast();
    ASSERT_TRUE(popup);
    QTest::mouseClick(popup->findChild<QLabel*>(QStringLiteral("Men")), Qt::LeftButton);
    QTest::qWait(0);
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    QTest::mouseClick(popup->findChild<QLabel*>(QStringLiteral("Image2")), Qt::LeftButton);
    EXPECT_TRUE(Fechou(popup));
}

} // namespace
