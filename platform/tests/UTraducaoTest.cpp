// Qt's own texts in Brazilian Portuguese: the question boxes that keep Qt's
// standard buttons answer "Sim"/"Não" like the program's message window.
#include "UTraducao.h"
#include "VelkTeste.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <gtest/gtest.h>

TEST(TraducaoQt, BotoesPadraoEmPortugues) {
    ASSERT_TRUE(velk::CarregaTraducaoQt()) << velk::teste::TextoLog().toStdString();
    // A second call keeps the one translation.
    EXPECT_TRUE(velk::CarregaTraducaoQt());
    QMessageBox caixa(QMessageBox::Question, QStringLiteral("Cancelar venda"),
                      QStringLiteral("Confirma cancelamento da venda?"),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    caixa.show();
    QApplication::processEvents();
    const struct {
        QMessageBox::StandardButton botao;
        const char* texto;
    } casos[] = {{QMessageBox::Yes, "&Sim"},
                 {QMessageBox::No, "&Não"},
                 {QMessageBox::Ok, "OK"},
                 {QMessageBox::Cancel, "Cancelar"}};
    for (const auto& c : casos)
        EXPECT_EQ(caixa.button(c.botao)->text(), QString::fromUtf8(c.texto)) << c.texto;
    EXPECT_TRUE(caixa.grab().save(velk::teste::PastaSaidaTeste(QStringLiteral("screens")) +
                                  QStringLiteral("/pergunta-traduzida.png")));
}
