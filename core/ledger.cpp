#include "core/ledger.h"

void DrawLedgerScreen() {}
void IncomePhase() {}
