/*
 * Builds a smart card's activation or block request, sends it over the SMS module's CAS connection
 * and reports the reply, along with whether its code is the success code. SmartCardCasState lets a
 * caller check first that the module exists, CAS is on and the connection is open.
 */
#include "uSmartCards.h"

#include "dmuSMS.h"
#include "uCasPacket.h"
#include "uSettings.h"

namespace {

TCardCasReply exchange(const QString &request)
{
    TCardCasReply r;
    if (dmSMS)
        r.reply = dmSMS->sendCasRequest(request);
    r.accepted = getReplyCode(r.reply.text) == CasSuccessCode;
    return r;
}

} // namespace

TCardCasState SmartCardCasState()
{
    if (!dmSMS || !AppSettings().useCAS)
        return TCardCasState::Off;
    return dmSMS->IsOpen() ? TCardCasState::Ready : TCardCasState::NotConnected;
}

TCardCasReply ActivateSmartCardOnCas(const QString &cardNo, const QString &casCode, const QString &providerName)
{
    return exchange(
        buildCardActivateRequest(CasPacketLead, CasPacketSender, CasCardActivateCode, cardNo, casCode, providerName));
}

TCardCasReply BlockSmartCardOnCas(const QString &cardNo, const QString &casCode)
{
    return exchange(buildCardBlockRequest(CasPacketLead, CasPacketSender, CasCardBlockCode, cardNo, casCode));
}
