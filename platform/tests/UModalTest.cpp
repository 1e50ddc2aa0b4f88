/*
 * Checks the script that answers modal windows in place of a user. Expected windows are queued by
 * title, and those shown through ExecModal are matched against the queue. An unannounced window,
 * or an announced one that never shows, becomes a test failure.
 */
#include "UModal.h"

#include "VelkTeste.h"

#include <QDialog>
#include <QMessageBox>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using velk::teste::RoteiroModal;

TEST(Modal, RoteiroRespondeJanelasEmOrdem) {
    RoteiroModal roteiro;
    roteiro.espera("Primeira", [](QDialog& d) { d.accept(); }).fecha("Segunda");
    QDialog a;
    a.setWindowTitle("Primeira");
    EXPECT_EQ(velk::ExecModal(a), QDialog::Accepted);
    QDialog b;
    b.setWindowTitle("Segunda");
    EXPECT_EQ(velk::ExecModal(b), QDialog::Rejected);
    EXPECT_EQ(roteiro.vistas(), 2);
}

TEST(Modal, JanelaInesperadaFalhaComTitulo) {
    EXPECT_NONFATAL_FAILURE(
        {
            RoteiroModal roteiro;
            QMessageBox caixa(QMessageBox::Information, "VELK NFCe", "texto");
            velk::ExecModal(caixa);
        },
        "janela modal inesperada: \"VELK NFCe\"");
}

TEST(Modal, RespostaNaoUsadaFalha) {
    // The failure comes when roteiro is destroyed, so its scope must close inside the checked
    // block.
    EXPECT_NONFATAL_FAILURE(
        {
            RoteiroModal roteiro;
            roteiro.fecha("Nunca");
        },
        "janela modal esperada e não vista: \"Nunca\"");
}
