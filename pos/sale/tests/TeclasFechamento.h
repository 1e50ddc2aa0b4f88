#pragma once
// Keys as a cashier types them in the window tests of the sale road: to
// whatever holds the focus, and into a row of the closing window's grid.
#include "UFechaVenda.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace teste {

// A key to whatever holds the focus, as the keyboard sends it.
inline void Tecla(int tecla, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* alvo = QApplication::focusWidget();
    ASSERT_NE(alvo, nullptr);
    QTest::keyClick(alvo, static_cast<Qt::Key>(tecla), mods);
    QCoreApplication::processEvents();
}

inline void Digita(const QString& texto) {
    for (const QChar c : texto) {
        QWidget* alvo = QApplication::focusWidget();
        ASSERT_NE(alvo, nullptr);
        QTest::keyClicks(alvo, QString(c));
    }
    Tecla(Qt::Key_Return);
}

// The window back in front of the cashier (a message box that closed leaves
// no window active here).
inline void Ativa(QWidget& janela) {
    janela.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&janela));
}

// The value typed into the grid row of a form: the cashier moves to the row
// and types over what it shows.
inline void DigitaNaForma(TFrmFechaVenda& j, int codigo, const QString& valor) {
    int linha = -1;
    for (int i = 0; i < j.CDSFormas.rowCount(); ++i)
        if (j.CDSFormas.Linhas()[size_t(i)].CODIGO == codigo)
            linha = i;
    ASSERT_GE(linha, 0) << codigo;
    Ativa(j);
    j.ui.DBGridFormas->setFocus();
    j.ui.DBGridFormas->setCurrentIndex(j.CDSFormas.index(linha, TModeloFormas::VALOR));
    Digita(valor);
}

} // namespace teste
