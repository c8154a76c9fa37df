# tellvane-service itself: start-up modes, the service on the service kit
# and the debug window, on top of the command server library.
add_library(tvserviceprogram STATIC
    findlistenip.h findlistenip.cpp
    fr_service.h fr_service.cpp
    widget.h widget.cpp widget.ui)
target_include_directories(tvserviceprogram PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tvserviceprogram PUBLIC
    tvservicecore tvservicekit tvsettings tvlog Qt5::Widgets Qt5::Network)

add_executable(tellvane-service main.cpp)
target_link_libraries(tellvane-service PRIVATE tvserviceprogram)
