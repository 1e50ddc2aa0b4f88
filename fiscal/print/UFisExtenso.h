#pragma once
// Amounts of money in Portuguese words, as cheques print them:
// 1234.5 -> "mil duzentos e trinta e quatro reais e cinquenta centavos".
#include "UCurrency.h"

#include <QString>

QString ValorPorExtenso(velk::Currency valor);
