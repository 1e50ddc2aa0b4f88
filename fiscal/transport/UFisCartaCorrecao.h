#pragma once
// The fiscal component's holder of correction letters: the caller fills CCe
// and the component copies its events into its own event list to send them.
#include "UFisEnvEvento.h"

namespace velk {

class TCartaCorrecao {
public:
    TEventoNFe& CCe() { return FCCe; }
    const TEventoNFe& CCe() const { return FCCe; }

private:
    TEventoNFe FCCe;
};

} // namespace velk
