#pragma once
// Small helpers of the window tests of the sale road: a text for gtest's
// messages and the picture of a window state in test-output/screens/.
#include "VelkTeste.h"

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>

namespace teste {

inline std::string s(const QString& t) {
    return t.toStdString();
}

inline void Foto(QWidget& janela, const QString& nome) {
    const QString arquivo =
        velk::teste::PastaSaidaTeste(QStringLiteral("screens")) + u'/' + nome + ".png";
    EXPECT_TRUE(janela.grab().save(arquivo)) << arquivo.toStdString();
}

} // namespace teste
