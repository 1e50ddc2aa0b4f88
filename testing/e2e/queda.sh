# Road "queda" of caixa.sh (sourced once MARIA's cash session is open on the
# sale screen): the point of sale killed with SIGKILL where the authority has
# recorded what it was asked and its answer has not come back yet (the demo
# stand-in holds that answer: scripts/demo-sefaz segura), then started again
# by its own command. Its start-up alone, with no manual step, settles what
# the authority recorded:
#
#   a. a sale killed while the authorisation's answer is held: at the start
#      "Autorizada" under its key, with exactly one cash movement counted;
#   b. the manager's cancellation of an authorised sale killed while the
#      registered event's answer is held: at the start "Cancelada", the back
#      office's stock of its product back once (also after one more start),
#      no cash movement of the sale counted;
#   c. a voiding of the next number killed while its answer is held: at the
#      start that number voided here too, no request left marked;
#   d. the terminal database shut down and brought back during a sale
#      (queda-banco.sh): the till names it, keeps the sale, and the sale
#      finishes without a restart;
#   f. the manager's resend of a contingency receipt killed while its
#      answer is held (queda-reenvio.sh): at the start "Autorizada" under
#      the key it was printed with, out of contingency, one cash movement,
#      nothing pending;
#   g. a sale cancelled in the manager, nothing killed (queda-impressao.sh):
#      the back office's LANCNFCE1 reads it "Cancelada" before any restart;
#   h. the month's receipt folder unwritable at F5 (queda-impressao.sh): the
#      sale closes unprinted; the folder back, "Enviar Pendentes" has it
#      authorised and its DANFE printed exactly once;
#   e. (run first, with the demo's own send time-out) an authorisation's
#      answer held past the send time-out, nothing killed
#      (queda-tempo.sh): the sale authorised under the key it sent, the only
#      key of its number.

# Seconds the stand-in holds the answer: the kill comes as soon as
# it holds, and must come before the answer leaves. The road's installation
# waits for an answer longer than that (PARAMETROS.ENVIO_TIMEOUT, ms): the
# program never gives up on its own before the kill, however slow the road.
QUEDA_RETENCAO=60
QUEDA_TEMPO_ENVIO=180000
QUEDA_PRODUTO=7 # MACARRAO ESPAGUETE 500G
TITULO_GERENCIADOR="Gerenciamento de NFC-e"
SEFAZ_LOG="$VELK_ROOT/sefaz/sefaz.log"

# segura_proxima: the stand-in's next recorded answer is held; what its log
# says from here on is what retida waits for.
segura_proxima() {
  QUEDA_LOG_INICIO=$(wc -l <"$SEFAZ_LOG")
  "$E2E_FONTES/scripts/demo-sefaz" segura "$QUEDA_RETENCAO" >>"$E2E_SAIDA/demo-sefaz.txt" 2>&1 ||
    falha "scripts/demo-sefaz segura: $(tail -3 "$E2E_SAIDA/demo-sefaz.txt")"
}
retida() { tail -n +"$((QUEDA_LOG_INICIO + 1))" "$SEFAZ_LOG" | grep -q '^resposta gravada retida'; }

# mata_e_reinicia [AVISO]: once the stand-in holds its answer, the point of
# sale's process killed with SIGKILL (and whatever it started), then started
# again from the installed folder up to the sale screen (closing the window
# AVISO the start shows on the way). The kill must come before the answer
# leaves.
mata_e_reinicia() {
  espera_ate "$E2E_ESPERA" "a autoridade gravou e retém a resposta" retida
  local retida_em=$SECONDS
  mata_pdv
  [ $((QUEDA_MORTO_EM - retida_em)) -lt "$QUEDA_RETENCAO" ] ||
    falha "o programa morreu $((QUEDA_MORTO_EM - retida_em))s depois da retenção, com a resposta já enviada"
  reinicia_pdv "${1:-}"
}

# mata_pdv: the point of sale's process and whatever it started, SIGKILL.
mata_pdv() {
  [ "$(readlink "/proc/$PDV/exe" 2>/dev/null)" = "$E2E_PROGRAMA/VELK_NFCe" ] ||
    falha "o processo $PDV não é o VELK_NFCe instalado"
  E2E_VIVO=
  kill -KILL "$PDV"
  QUEDA_MORTO_EM=$SECONDS
  e2e_mata_do_programa KILL
  e2e_espera_fim "$PDV" "$E2E_ESPERA" || falha "o processo $PDV não terminou com SIGKILL"
  espera_ate "$E2E_ESPERA" "todos os programas da pasta encerrados" eval '[ -z "$(e2e_processos_do_programa)" ]'
  echo "    [$(e2e_hora)] programa morto (SIGKILL)"
}

# reinicia_pdv: the point of sale started from the installed folder up to
# the sale screen.
reinicia_pdv() {
  inicia_grupo "$E2E_PROGRAMA/VELK_NFCe"
  PDV=$E2E_ULTIMO_PID
  E2E_VIVO="$E2E_PROGRAMA/VELK_NFCe"
  entra "${1:-}"
  foto "reiniciado"
}

# The cash movements of a sale that count (not marked cancelled).
movimentos_contados() {
  sql "$FRENTE" "SELECT COUNT(*) FROM NEWCAIXA_MOVIMENTOS WHERE COD_VEN = $1 AND COALESCE(CANCELADO, 0) = 0"
}

# vende_e_paga: one unit of the product sold and paid in cash (10,00); F5
# starts the issue (the change window comes only after the authority's
# answer). The sale's code in VENDA, the windows seen before F5 in
# QUEDA_ANTES_F5.
vende_e_paga() {
  vende_item "$QUEDA_PRODUTO" 1
  VENDA=$(sql "$FRENTE" "SELECT MAX(COD_VEN) FROM VENDAS")
  tecla "$TELA" F11
  espera_janela "Fechamento da Venda"
  digita "$E2E_JANELA" "10"
  tecla "$E2E_JANELA" Return
  QUEDA_ANTES_F5=$(janelas_agora)
  tecla "$E2E_JANELA" F5
}

# abre_na_nfce NÚMERO: the manager (F8) with that receipt chosen.
abre_na_nfce() {
  tecla "$TELA" F8
  espera_janela "$TITULO_GERENCIADOR"
  GER=$E2E_JANELA
  # The search field has the focus when the window opens.
  tecla "$GER" ctrl+a
  digita "$GER" "$1"
  tecla "$GER" Return Tab
  confere "NFC-e escolhida no gerenciador" "$1" "$(copia "$GER" "$1" Home ctrl+c)"
}

# tempo_de_envio MS: how long the installed program waits for the
# authority's answer, from its next start (PARAMETROS is read at the start).
tempo_de_envio() {
  sql "$FRENTE" "UPDATE PARAMETROS SET ENVIO_TIMEOUT = $1" >/dev/null
  confere "tempo de envio da instalação (ms)" "$1" "$(sql "$FRENTE" "SELECT ENVIO_TIMEOUT FROM PARAMETROS")"
}

# ---- e. The answer held past the send time-out ---------------------------------------
# First, while the installation still has the demo's short send time-out:
# the hold outlasts it and nothing is killed.

# shellcheck source=queda-tempo.sh
. "$(dirname "${BASH_SOURCE[0]}")/queda-tempo.sh"
caso_resposta_apos_o_tempo

passo "tempo de envio da estrada maior que a retenção; programa iniciado de novo"
tempo_de_envio "$QUEDA_TEMPO_ENVIO"
mata_pdv
reinicia_pdv

# The stock the cancellation of b must bring back: the back office's once
# every receipt so far (e's) is posted there.
espera_sql "$FRENTE" "SELECT COUNT(*) FROM VENDAS WHERE NFCE_PROTOCOLO IS NOT NULL AND CANCELADA_VEN = 0 AND COALESCE(STATUS_EXPORTA, 0) <> 1" "0"
ESTOQUE_ANTES=$(estoque_velk $QUEDA_PRODUTO)
echo "    estoque do produto $QUEDA_PRODUTO no VELK antes de a: $ESTOQUE_ANTES"

# ---- a. The sale --------------------------------------------------------------------

passo "a: venda paga; morto com a autorização gravada e a resposta retida"
segura_proxima
vende_e_paga
VENDA_A=$VENDA
mata_e_reinicia

passo "a: de fora, a venda autorizada sob a sua chave, um movimento de caixa"
CHAVE_A=$(coluna_venda "$VENDA_A" "TRIM(CHAVE_NFCE)")
[[ $CHAVE_A =~ ^[0-9]{44}$ ]] || falha "chave da venda $VENDA_A: [$CHAVE_A]"
grep -q "$CHAVE_A" "$VELK_ROOT/sefaz/estado.json" ||
  falha "a autoridade não autorizou a chave $CHAVE_A"
espera_sql "$FRENTE" "SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = $VENDA_A" "Autorizada"
PROTOCOLO_A=$(coluna_venda "$VENDA_A" "TRIM(NFCE_PROTOCOLO)")
[[ $PROTOCOLO_A =~ ^[0-9]{15}$ ]] || falha "protocolo da venda $VENDA_A: [$PROTOCOLO_A]"
confere "venda $VENDA_A em pé, fora da contingência" "0|0" \
  "$(coluna_venda "$VENDA_A" "CANCELADA_VEN || '|' || OFFLINE")"
confere "movimentos de caixa contados da venda $VENDA_A" "1" "$(movimentos_contados "$VENDA_A")"
echo "    ok: Autorizada, chave $CHAVE_A, protocolo $PROTOCOLO_A"

# ---- b. The cancellation -------------------------------------------------------------

passo "b: o estoque da venda no VELK"
# The sale's stock leaves the back office with its posting.
espera_ate "$E2E_ESPERA" "estoque do produto $QUEDA_PRODUTO baixado no VELK" \
  eval '[ "$(estoque_velk $QUEDA_PRODUTO)" != "$ESTOQUE_ANTES" ]'
ESTOQUE_VENDIDO=$(estoque_velk $QUEDA_PRODUTO)
echo "    estoque após a venda: $ESTOQUE_VENDIDO"

passo "b: cancelamento no gerenciador; morto com o evento registrado e a resposta retida"
NUMERO_A=$(coluna_venda "$VENDA_A" "NFCE_NUM")
abre_na_nfce "$NUMERO_A"
read -r px py <<<"$(ponto_gerenciador 483 669)"
clica "$GER" "$px" "$py"
espera_janela "WebServices Cancelamento"
foto "cancelamento-justificativa"
segura_proxima
# The justification offered is kept.
tecla "$E2E_JANELA" Return
# The start tells what the authority holds of the request it never answered.
mata_e_reinicia "Cancelamentos sem resposta"

passo "b: de fora, a venda cancelada, o estoque de volta, nenhum caixa contado"
espera_sql "$FRENTE" "SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = $VENDA_A" "Cancelada"
confere "venda $VENDA_A cancelada, sem pedido pendente" "1|1" \
  "$(coluna_venda "$VENDA_A" "CANCELADA_VEN || '|' || IIF(NFCE_PEDIDO_CANCELAMENTO IS NULL, 1, 0)")"
confere "movimentos de caixa contados da venda $VENDA_A" "0" "$(movimentos_contados "$VENDA_A")"
espera_ate "$E2E_ESPERA" "estoque do produto $QUEDA_PRODUTO de volta no VELK" \
  eval '[ "$(estoque_velk $QUEDA_PRODUTO)" = "$ESTOQUE_ANTES" ]'
echo "    ok: estoque $ESTOQUE_ANTES"

# ---- c. The voiding -----------------------------------------------------------------

passo "c: inutilização do próximo número; morta com a inutilização registrada e a resposta retida"
NUMERO_C=$(($(sql "$FRENTE" "SELECT MAX(NFCE_NUM) FROM VENDAS") + 1))
abre_na_nfce "$NUMERO_A"
read -r px py <<<"$(ponto_gerenciador 357 669)"
clica "$GER" "$px" "$py"
# Sequence start, end (both the number), justification (the one offered).
for rotulo in início fim; do
  espera_janela "WebServices Inutilização"
  tecla "$E2E_JANELA" ctrl+a
  digita "$E2E_JANELA" "$NUMERO_C"
  tecla "$E2E_JANELA" Return
  espera_sumir "$E2E_JANELA"
done
espera_janela "WebServices Inutilização"
foto "inutilizacao-justificativa"
segura_proxima
tecla "$E2E_JANELA" Return
mata_e_reinicia

passo "c: de fora, o número inutilizado aqui também; a venda b ainda cancelada uma vez"
espera_sql "$FRENTE" "SELECT NFCE_STATUS FROM VENDAS WHERE NFCE_NUM = $NUMERO_C" "Inutilizada"
confere "inutilizações pedidas pendentes" "0" "$(sql "$FRENTE" "SELECT COUNT(*) FROM NFCE_INUTILIZACAO_PEDIDA")"
confere "registro da inutilização de $NUMERO_C" "1" \
  "$(sql "$FRENTE" "SELECT COUNT(*) FROM VENDAS_INUTILIZADAS WHERE $NUMERO_C BETWEEN NFCE_NUM_INI AND NFCE_NUM_FIN")"
confere "estoque do produto $QUEDA_PRODUTO no VELK após mais uma partida" "$ESTOQUE_ANTES" \
  "$(estoque_velk $QUEDA_PRODUTO)"
confere "venda $VENDA_A ainda cancelada" "Cancelada" "$(coluna_venda "$VENDA_A" "NFCE_STATUS")"

# ---- f. A contingency receipt's resend from the manager -----------------------------

# shellcheck source=queda-reenvio.sh
. "$(dirname "${BASH_SOURCE[0]}")/queda-reenvio.sh"
caso_reenvio_interrompido

# ---- g, h. The back office and the printer told once, without a restart -------------

# shellcheck source=queda-impressao.sh
. "$(dirname "${BASH_SOURCE[0]}")/queda-impressao.sh"
caso_cancelamento_no_velk
caso_pasta_do_mes_bloqueada

# ---- d. The terminal database lost during a sale --------------------------------------

# shellcheck source=queda-banco.sh
. "$(dirname "${BASH_SOURCE[0]}")/queda-banco.sh"
caso_banco_fora
